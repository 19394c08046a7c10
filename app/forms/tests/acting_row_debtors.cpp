// The debtors window saves and deletes the debtor its panel shows, after the debtors' current
// account reopened the shared debtors on the list of debtors in debt, or after another copy of the
// program deleted it; "Compras" deletes the purchase the user picked, or says that another copy
// deleted it.

#include "ActingRowSteps.h"

#include "host/Services.h"

#include <QPlainTextEdit>
#include <QTest>

namespace {

using app::Modules;
using app::testing::ActingRowCase;
using app::testing::ActingRowCases;
using app::testing::anotherCopy;
using app::testing::clickRow;
using app::testing::gridOf;
using app::testing::openShown;
using app::testing::press;
using app::testing::ProgramFirm;
using app::testing::showSettled;
using app::testing::TestFirm;
using app::testing::typeOver;
using app::testing::typingLine;

QString column(ProgramFirm& firm, const QString& sql) {
    return firm.value(sql).toString();
}

// ---------------------------------------------------------------- debtors

// Three debtors of the client 7 (numbers 1, 2, 3); the first owes a debt. The user picks the second.
void seedDebtors(ProgramFirm& firm) {
    for (const char* surname : {"Acosta", "Benitez", "Castro"})
        firm.exec(QStringLiteral(
                      "insert into deudaclientes (autocliente, apellido, nombre) values ('7', ?, 'Ana')"),
                  {QString::fromLatin1(surname)});
    firm.exec(QStringLiteral(
        "insert into deudacuentacorriente (inscrip, anno, detalle, monto, fecha, Estado) values "
        "('1', 2026, 'Cuota', 100, '2026-02-01', 'I')"));
}

// The debtors window as the client window opens it for the client 7.
QWidget* openDebtors(ProgramFirm&) {
    app::context().DeudoresDesdePrincipal = 0;
    app::context().ClienteActual = QStringLiteral("7");
    return openShown("Form10");
}

// The main window's "Cuenta Corriente de Deudores" lists the debtors in debt: the shared debtors
// hold the first debtor alone.
void listDebtorsInDebt(ProgramFirm&) {
    app::context().CCDeudorDesdePrincipal = 1;
    QWidget* ledger = Modules::window(QStringLiteral("Form11"));
    ASSERT_TRUE(ledger);
    if (auto* b = ledger->findChild<QWidget*>(QStringLiteral("XPButton8"))) b->setVisible(true);
    Modules::show(ledger);
    showSettled(*ledger);
    press(*ledger, "XPButton8");
    ASSERT_EQ(data::DataEnvironment::current().rsdeudores().recordCount(), 1);
}

QString surnames(ProgramFirm& firm) {
    return column(
        firm, QStringLiteral("select group_concat(apellido, ',') from (select apellido from deudaclientes "
                             "order by inscrip)"));
}

// The second debtor picked in the debtors window of the client 7 (its surname typed over, to be
// saved, where the case says), then "Guardar" or "Eliminar Cuenta" answered "Sí".
ActingRowCase debtorCase(const char* name, const char* typedSurname,
                         std::function<void(ProgramFirm&)> elsewhere, const char* button,
                         std::function<void(ProgramFirm&)> check) {
    return {name,
            seedDebtors,
            openDebtors,
            [typedSurname](ProgramFirm&, QWidget& w) {
                clickRow(gridOf(w, "DataGrid2"), 1);
                if (typedSurname) typeOver(typingLine(w, "XPText1"), QString::fromLatin1(typedSurname));
            },
            std::move(elsewhere),
            [button](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes});
                press(w, button);
            },
            std::move(check)};
}

void anotherCopyDeletesTheSecondDebtor(ProgramFirm& firm) {
    anotherCopy(firm, QStringLiteral("delete from deudaclientes where inscrip = 2"));
}

const char* const kSave = "XPButton4";
// Asked, "No" ready, before the second debtor takes the surname typed over its own.
const QString kRenamesBenitez = QStringLiteral(
    "Esta por modificar el deudor Nº 2, Benitez, Ana: Apellido pasa de «Benitez» a «Benitez Paz».¿Continua?");
const char* const kDelete = "XPButton8";

const ActingRowCase kDebtorDeleteAfterTheListInDebt = debtorCase(
    "debtors_delete_after_the_list_of_debtors_in_debt", nullptr, listDebtorsInDebt, kDelete,
    [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts(),
                  QStringList{QStringLiteral(
                      "Esta por eliminar la cuenta del deudor Nº 2, Benitez, Ana ¿Continua?")});
        EXPECT_EQ(surnames(firm), QStringLiteral("Acosta,Castro"));
        EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudacuentacorriente")).toInt(), 1)
            << "the first debtor's ledger stays";
    });

const ActingRowCase kDebtorSaveAfterTheListInDebt =
    debtorCase("debtors_save_after_the_list_of_debtors_in_debt", "Benitez Paz", listDebtorsInDebt, kSave,
               [](ProgramFirm& firm) {
                   EXPECT_EQ(TestFirm::shownTexts(), QStringList{kRenamesBenitez});
                   EXPECT_EQ(surnames(firm), QStringLiteral("Acosta,Benitez Paz,Castro"));
               });

const ActingRowCase kDebtorDeleteOfADeletedDebtor = debtorCase(
    "debtors_delete_of_a_debtor_another_copy_deleted", nullptr, anotherCopyDeletesTheSecondDebtor, kDelete,
    [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts(),
                  QStringList{QStringLiteral(
                      "El deudor Nº 2 ya no existe (otro usuario lo eliminó): no se cambió nada.")});
        EXPECT_EQ(surnames(firm), QStringLiteral("Acosta,Castro"));
        EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudacuentacorriente")).toInt(), 1);
    });

const ActingRowCase kDebtorSaveOfADeletedDebtor =
    debtorCase("debtors_save_of_a_debtor_another_copy_deleted", "Otro", anotherCopyDeletesTheSecondDebtor,
               kSave, [](ProgramFirm& firm) {
                   const QStringList told = TestFirm::shownTexts();
                   ASSERT_EQ(told.size(), 1);
                   EXPECT_TRUE(told[0].contains(QStringLiteral("ya no existe"))) << qPrintable(told[0]);
                   EXPECT_EQ(surnames(firm), QStringLiteral("Acosta,Castro"));
               });

// Another copy of the program, whose user had the same debtor on screen, stores its phone and name
// between this user's pick and save: this save writes the surname typed here, and the phone and name
// stay; the panel then shows the debtor as stored.
const ActingRowCase kDebtorSaveKeepsAnotherCopysChanges = debtorCase(
    "debtors_save_keeps_what_another_copy_stored", "Benitez Paz",
    [](ProgramFirm& firm) {
        anotherCopy(firm, QStringLiteral("update deudaclientes set tel = '4444-5555', nombre = 'Eva' where "
                                         "inscrip = 2"));
    },
    kSave,
    [](ProgramFirm& firm) {
        // The question names the debtor as the file holds it: the other copy's name with it.
        EXPECT_EQ(
            TestFirm::shownTexts(),
            QStringList{QStringLiteral("Esta por modificar el deudor Nº 2, Benitez, Eva: Apellido pasa de "
                                       "«Benitez» a «Benitez Paz».¿Continua?")});
        EXPECT_EQ(column(firm, QStringLiteral("select apellido || '/' || nombre || '/' || tel from "
                                              "deudaclientes where inscrip = 2"))
                      .toStdString(),
                  "Benitez Paz/Eva/4444-5555");
        EXPECT_EQ(surnames(firm), QStringLiteral("Acosta,Benitez Paz,Castro"));
        QWidget* w = Modules::openWindow(QStringLiteral("Form10"));
        ASSERT_TRUE(w);
        auto* phone = w->findChild<qkxp::XPText*>(QStringLiteral("XPText5"));
        ASSERT_TRUE(phone);
        EXPECT_EQ(phone->text().toStdString(), "4444-5555") << "the panel shows what is stored";
    });

// The second debtor, with nothing in its ledger, asked about; while the question waits another copy
// records a debt of it: the delete asks again, naming the debt, and "No" keeps the debtor and its
// ledger.
const ActingRowCase kDebtorDeleteAsksAgainForADebtStoredWhileAsked{
    "debtors_delete_asks_again_for_a_debt_another_copy_stored_while_asked",
    seedDebtors,
    openDebtors,
    [](ProgramFirm&, QWidget& w) { clickRow(gridOf(w, "DataGrid2"), 1); },
    [](ProgramFirm& firm) {
        app::testing::anotherCopyWhileAsked(
            firm, QStringLiteral("insert into deudacuentacorriente (inscrip, anno, detalle, monto, fecha, "
                                 "Estado) values ('2', 2026, 'Cuota', 50, '2026-02-01', 'I')"));
    },
    [](ProgramFirm&, QWidget& w) {
        host::MessageBoxes::scriptAnswers({host::vbYes, host::vbNo});
        press(w, kDelete);
    },
    [](ProgramFirm& firm) {
        app::testing::expectAskedAgainNaming(QStringLiteral("(1 deuda)"));
        EXPECT_EQ(surnames(firm), QStringLiteral("Acosta,Benitez,Castro"));
        EXPECT_EQ(firm.value(QStringLiteral("select count(*) from deudacuentacorriente")).toInt(), 2);
    }};

// The user writes in the second debtor's work notes while another copy stores other notes there:
// the save says so, and the user takes the other copy's notes, which the panel then shows.
const ActingRowCase kDebtorSaveAsksAboutNotesBothCopiesChanged{
    "debtors_save_asks_about_notes_both_copies_changed",
    seedDebtors,
    openDebtors,
    [](ProgramFirm&, QWidget& w) {
        clickRow(gridOf(w, "DataGrid2"), 1);
        auto* notes = w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        ASSERT_TRUE(notes);
        notes->setFocus();
        QTest::keyClicks(notes, QStringLiteral("Paga los lunes"));
    },
    [](ProgramFirm& firm) {
        anotherCopy(
            firm, QStringLiteral("update deudaclientes set trabajo = 'Llamar a la tarde' where inscrip = 2"));
    },
    [](ProgramFirm&, QWidget& w) {
        host::MessageBoxes::scriptAnswers({host::vbNo});
        press(w, kSave);
        auto* notes = w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->toPlainText().toStdString(), "Llamar a la tarde");
    },
    [](ProgramFirm& firm) {
        const QStringList asked = TestFirm::shownTexts();
        ASSERT_EQ(asked.size(), 1) << asked.join('|').toStdString();
        EXPECT_TRUE(asked[0].contains(QStringLiteral("en las notas de trabajo del deudor")))
            << asked[0].toStdString();
        EXPECT_EQ(column(firm, QStringLiteral("select trabajo from deudaclientes where inscrip = 2")),
                  QStringLiteral("Llamar a la tarde"));
    }};

// The second debtor as another program left it: a document the box's reader would refuse, a date
// of birth in another form, no e-mail. The user changes only the surname: it is stored, and every
// other field stays as it was; nothing the user left alone is read again and refused.
const ActingRowCase kDebtorSurnameLeavesEveryOtherField = {
    "debtors_surname_leaves_every_other_field_as_stored",
    [](ProgramFirm& firm) {
        seedDebtors(firm);
        anotherCopy(firm,
                    QStringLiteral("update deudaclientes set docnum = '30.111.222/1', fechana = '1980-1-2', "
                                   "EMAIL = NULL where inscrip = 2"));
    },
    openDebtors,
    [](ProgramFirm&, QWidget& w) {
        clickRow(gridOf(w, "DataGrid2"), 1);
        typeOver(typingLine(w, "XPText1"), QStringLiteral("Benitez Paz"));
    },
    [](ProgramFirm&) {},
    [](ProgramFirm&, QWidget& w) {
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(w, kSave);
    },
    [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts(), QStringList{kRenamesBenitez});
        EXPECT_EQ(
            column(firm, QStringLiteral("select apellido || '|' || docnum || '|' || quote(fechana) || '|' || "
                                        "quote(EMAIL) from deudaclientes where inscrip = 2"))
                .toStdString(),
            "Benitez Paz|30.111.222/1|'1980-1-2'|NULL");
    }};

// ---------------------------------------------------------------- purchases

QWidget* openPurchases(ProgramFirm&) {
    return openShown("Form4");
}

// Another copy records "Sellos", a purchase of today.
void anotherCopyRecordsAPurchaseOfToday(ProgramFirm& firm) {
    anotherCopy(
        firm, QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (?, 'Sellos', 20, ?)"),
        {host::Clock::today().year(), host::Clock::today()});
}

// Three of today's purchases; the user picks the second, which narrows the list to it.
const ActingRowCase kPurchaseDeleteOfADeletedPurchase{
    "purchases_delete_of_a_purchase_another_copy_deleted",
    [](ProgramFirm& firm) {
        for (const char* detail : {"Cafe", "Resmas", "Sellos"})
            firm.exec(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (?, ?, 10, ?)"),
                      {host::Clock::today().year(), QString::fromLatin1(detail), host::Clock::today()});
    },
    openPurchases,
    [](ProgramFirm&, QWidget& w) { clickRow(gridOf(w, "DataGrid1"), 1); },
    [](ProgramFirm& firm) {
        anotherCopy(firm, QStringLiteral("delete from gastos where detalle = 'Resmas'"));
    },
    [](ProgramFirm&, QWidget& w) {
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(w, "XPButton2");
    },
    [](ProgramFirm& firm) {
        const QString day = host::Clock::today().toString(QStringLiteral("dd/MM/yyyy"));
        EXPECT_EQ(
            TestFirm::shownTexts(),
            QStringList(
                {QStringLiteral("Esta por eliminar la compra «Resmas» del %1 por 10,00 ¿Continua?").arg(day),
                 QStringLiteral("La compra «Resmas» del %1 por 10,00 ya no existe (otro usuario la "
                                "eliminó): no se eliminó nada.")
                     .arg(day)}));
        EXPECT_EQ(
            column(firm, QStringLiteral("select group_concat(detalle, ',') from (select detalle from gastos "
                                        "order by compran)")),
            QStringLiteral("Cafe,Sellos"));
    }};

// The user picks a purchase, highlighted in the day's list; meanwhile another copy records one. The
// user then lists the day's purchases again, which shows none picked: "Eliminar" deletes nothing and
// asks for a pick, as the grid shows, instead of the purchase picked before the new list.
const ActingRowCase kPurchaseDeleteAfterAnotherListWasOpened{
    "purchases_delete_after_the_days_purchases_were_listed_again",
    [](ProgramFirm& firm) {
        for (const char* detail : {"Cafe", "Resmas"})
            firm.exec(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (?, ?, 10, ?)"),
                      {host::Clock::today().year(), QString::fromLatin1(detail), host::Clock::today()});
    },
    openPurchases,
    [](ProgramFirm&, QWidget& w) {
        clickRow(gridOf(w, "DataGrid1"), 1);
        ASSERT_EQ(gridOf(w, "DataGrid1")->model()->rowCount(), 2);
        ASSERT_EQ(app::testing::highlightedRows(gridOf(w, "DataGrid1")), 1);
    },
    anotherCopyRecordsAPurchaseOfToday,
    [](ProgramFirm&, QWidget& w) {
        press(w, "XPButton5"); // "Ver Compras del dia"
        ASSERT_EQ(gridOf(w, "DataGrid1")->model()->rowCount(), 3);
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(w, "XPButton2"); // "Eliminar"
    },
    [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
        EXPECT_EQ(column(firm, QStringLiteral("select group_concat(detalle, ',') from (select detalle from "
                                              "gastos order by compran)")),
                  QStringLiteral("Cafe,Resmas,Sellos"));
    }};

// Another copy records a purchase of today while this user types one: both are stored, and the
// day's list shows both.
const ActingRowCase kPurchaseRecordedBesideAnotherCopys{
    "purchases_record_beside_another_copys_purchase",
    [](ProgramFirm&) {},
    openPurchases,
    [](ProgramFirm&, QWidget& w) {
        typeOver(typingLine(w, "XPText2"), QStringLiteral("Resmas"));
        typeOver(typingLine(w, "XPText3"), QStringLiteral("1.500,50"));
    },
    anotherCopyRecordsAPurchaseOfToday,
    [](ProgramFirm&, QWidget& w) {
        press(w, "XPButton1");
        EXPECT_EQ(gridOf(w, "DataGrid1")->model()->rowCount(), 2) << "the day's list shows both";
    },
    [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts(), QStringList());
        EXPECT_EQ(column(firm, QStringLiteral(
                                   "select group_concat(detalle || ':' || monto, ',') from (select * from "
                                   "gastos order by compran)"))
                      .toStdString(),
                  "Sellos:20.0,Resmas:1500.5");
    }};

const ActingRowCases
    cases({kPurchaseRecordedBesideAnotherCopys, kDebtorDeleteAfterTheListInDebt,
           kDebtorSaveAfterTheListInDebt, kDebtorDeleteOfADeletedDebtor, kDebtorSaveOfADeletedDebtor,
           kDebtorSaveKeepsAnotherCopysChanges, kDebtorSurnameLeavesEveryOtherField,
           kPurchaseDeleteOfADeletedPurchase, kPurchaseDeleteAfterAnotherListWasOpened,
           kDebtorDeleteAsksAgainForADebtStoredWhileAsked, kDebtorSaveAsksAboutNotesBothCopiesChanged});

} // namespace
