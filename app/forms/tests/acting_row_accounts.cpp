// The current accounts of clients and debtors and their partial payments act on the debt or the
// payment the user picked, after the partial payments reopened the shared ledger rows, after a
// period search reopened the shared payments, or after another copy of the program deleted it.

#include "ActingRowSteps.h"

#include "host/Services.h"

#include <QTest>

namespace {

using app::Modules;
using app::testing::ActingRowCase;
using app::testing::ActingRowCases;
using app::testing::anotherCopy;
using app::testing::clickRow;
using app::testing::gridOf;
using app::testing::press;
using app::testing::ProgramFirm;
using app::testing::showSettled;
using app::testing::typeOver;
using app::testing::typingLine;

// Three unpaid debts of one holder in a ledger table: receipts 1, 2 and 3; the user picks 2.
void seedDebts(ProgramFirm& firm, const char* table) {
    for (int receipt = 1; receipt <= 3; ++receipt)
        firm.exec(
            QStringLiteral("insert into %1 (inscrip, anno, detalle, monto, fecha, emision, Estado) values "
                           "('7', 2026, ?, ?, '2026-02-01', ?, 'I')")
                .arg(QLatin1String(table)),
            {QStringLiteral("Honorarios %1").arg(receipt), 100.0 * receipt, receipt});
}

// The ledger as the client window (or the debtors window) opens it for the holder 7.
QWidget* openLedger(const char* window) {
    app::context().CuentaCorrDesdePrincipal = 0;
    app::context().CCDeudorDesdePrincipal = 0;
    app::context().ClienteActual = QStringLiteral("7");
    app::context().DeudorActual = 7;
    QWidget* w = Modules::window(QString::fromLatin1(window));
    if (!w) return nullptr;
    // As the client and debtors windows show it: with its "Pagos Parciales".
    if (auto* b = w->findChild<QWidget*>(QStringLiteral("XPButton15"))) b->setVisible(true);
    Modules::show(w);
    showSettled(*w);
    return w;
}

// The partial payments window of the client 7, opened from its ledger.
QWidget* openPartialPayments(const char* ledgerName, const char* paymentsName) {
    QWidget* ledger = openLedger(ledgerName);
    if (!ledger) return nullptr;
    QWidget* payments = Modules::open(QString::fromLatin1(paymentsName), ledger);
    if (payments) showSettled(*payments);
    return payments;
}

// "Pagos Parciales" from the ledger: the partial payments reopen the shared ledger rows on the
// unpaid debts; the user looks at the third debt and leaves with "Salir", and the ledger is shown
// again.
void partialPaymentsRoundTrip(const char* ledgerName, const char* paymentsName) {
    QWidget* ledger = Modules::openWindow(QString::fromLatin1(ledgerName));
    ASSERT_TRUE(ledger);
    press(*ledger, "XPButton15");
    QWidget* payments = Modules::openWindow(QString::fromLatin1(paymentsName));
    ASSERT_TRUE(payments);
    ASSERT_TRUE(QTest::qWaitFor([&] { return payments->isVisible() && !ledger->isVisible(); }));
    clickRow(gridOf(*payments, "DataGrid1"), 2);
    const QPointer<QWidget> leaving(payments);
    press(*payments, "XPButton9");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !leaving && ledger->isVisible();
    }));
}

// The steps of the cases, made for one ledger: its debts, it opened, its partial payments opened.
std::function<void(ProgramFirm&)> debtsIn(const char* table) {
    return [table](ProgramFirm& firm) { seedDebts(firm, table); };
}

std::function<QWidget*(ProgramFirm&)> theLedger(const char* ledger) {
    return [ledger](ProgramFirm&) { return openLedger(ledger); };
}

std::function<QWidget*(ProgramFirm&)> itsPartialPayments(const char* ledger, const char* payments) {
    return [ledger, payments](ProgramFirm&) { return openPartialPayments(ledger, payments); };
}

void pickTheSecondDebt(ProgramFirm&, QWidget& w) {
    clickRow(gridOf(w, "DataGrid1"), 1);
}

// The second debt picked in the partial payments, and a payment of that amount typed.
std::function<void(ProgramFirm&, QWidget&)> payOnTheSecondDebt(const char* amount) {
    return [amount](ProgramFirm&, QWidget& w) {
        clickRow(gridOf(w, "DataGrid1"), 1);
        typeOver(typingLine(w, "XPText2"), QString::fromLatin1(amount));
    };
}

// The payment of 20 on the second debt picked in the partial payments.
void pickThePaymentOf20(ProgramFirm&, QWidget& w) {
    clickRow(gridOf(w, "DataGrid1"), 1);
    clickRow(gridOf(w, "DataGrid2"), 1);
}

// The state of a debt: "I" unpaid, "P" paid, "-" gone.
QString state(ProgramFirm& firm, const char* table, int receipt) {
    const QVariant v = firm.value(
        QStringLiteral("select Estado from %1 where emision = ?").arg(QLatin1String(table)), {receipt});
    return v.isNull() ? QStringLiteral("-") : v.toString();
}

int count(ProgramFirm& firm, const QString& sql) {
    return firm.value(sql).toInt();
}

// The user picks debt 2 in the ledger and goes through the partial payments, then presses the
// ledger's button (answering "Sí" to a question).
ActingRowCase afterPartialPayments(const char* name, const char* ledger, const char* payments,
                                   const char* table, const char* button,
                                   std::function<void(ProgramFirm&)> check) {
    return {name,
            debtsIn(table),
            theLedger(ledger),
            pickTheSecondDebt,
            [ledger, payments](ProgramFirm&) { partialPaymentsRoundTrip(ledger, payments); },
            [button](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes});
                press(w, button);
            },
            std::move(check)};
}

// "Pago de Cuota": debt 2 is paid, and no other.
ActingRowCase payAfterPartialPayments(const char* name, const char* ledger, const char* payments,
                                      const char* table) {
    return afterPartialPayments(name, ledger, payments, table, "XPButton4", [table](ProgramFirm& firm) {
        EXPECT_EQ(
            app::testing::TestFirm::shownTexts(),
            QStringList{QStringLiteral("Esta por marcar como pagada la deuda «Honorarios 2» (recibo Nº 2, "
                                       "200,00) con fecha %1 ¿Continua?")
                            .arg(host::Clock::today().toString(QStringLiteral("dd/MM/yyyy")))});
        EXPECT_EQ(state(firm, table, 2), QStringLiteral("P"));
        EXPECT_EQ(state(firm, table, 1), QStringLiteral("I"));
        EXPECT_EQ(state(firm, table, 3), QStringLiteral("I"));
    });
}

// "Eliminar": the question names debt 2, which goes, and no other.
ActingRowCase deleteAfterPartialPayments(const char* name, const char* ledger, const char* payments,
                                         const char* table) {
    return afterPartialPayments(name, ledger, payments, table, "XPButton2", [table](ProgramFirm& firm) {
        EXPECT_EQ(app::testing::TestFirm::shownTexts(),
                  QStringList{QStringLiteral(
                      "Esta por eliminar la deuda «Honorarios 2» (recibo Nº 2, 200,00) ¿Continua?")});
        EXPECT_EQ(state(firm, table, 2), QStringLiteral("-")) << "deleted";
        EXPECT_EQ(count(firm, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 2);
    });
}

// "Pago de Cuota" or "Eliminar" on a debt that another copy deleted meanwhile: the user is told,
// and no other debt changes.
ActingRowCase actOnDeletedDebt(const char* name, const char* ledger, const char* table, const char* button) {
    return {
        name,
        debtsIn(table),
        theLedger(ledger),
        pickTheSecondDebt,
        [table](ProgramFirm& firm) {
            anotherCopy(firm, QStringLiteral("delete from %1 where emision = 2").arg(QLatin1String(table)));
        },
        [button](ProgramFirm&, QWidget& w) {
            host::MessageBoxes::scriptAnswers({host::vbYes});
            press(w, button);
        },
        [table](ProgramFirm& firm) {
            const QStringList told = app::testing::TestFirm::shownTexts();
            ASSERT_FALSE(told.isEmpty());
            EXPECT_EQ(told.last(),
                      QStringLiteral("La deuda «Honorarios 2» (recibo Nº 2, 200,00) ya no está en la "
                                     "cuenta corriente (otro usuario la eliminó): no se cambió nada."));
            EXPECT_EQ(state(firm, table, 1), QStringLiteral("I"));
            EXPECT_EQ(state(firm, table, 3), QStringLiteral("I"));
            EXPECT_EQ(count(firm, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 2);
        }};
}

// "Cargar pago parcial" on the debt the user picked, which another copy deleted meanwhile.
ActingRowCase paymentOnDeletedDebt(const char* name, const char* ledger, const char* payments,
                                   const char* table) {
    return {name,
            debtsIn(table),
            itsPartialPayments(ledger, payments),
            payOnTheSecondDebt("50"),
            [table](ProgramFirm& firm) {
                anotherCopy(firm,
                            QStringLiteral("delete from %1 where emision = 2").arg(QLatin1String(table)));
            },
            [](ProgramFirm&, QWidget& w) { press(w, "XPButton12"); },
            [](ProgramFirm& firm) {
                EXPECT_EQ(
                    app::testing::TestFirm::shownTexts(),
                    QStringList{QStringLiteral("La deuda «Honorarios 2» (recibo Nº 2, 200,00) ya no está en "
                                               "la cuenta corriente (otro usuario la eliminó): el pago no se "
                                               "cargó.")});
                EXPECT_EQ(count(firm, QStringLiteral("select count(*) from pagosparcial")), 0);
            }};
}

// "Eliminar" on debt 2, which has no payment when asked about; while the question waits, another
// copy records a payment on it: the delete asks again, naming the payment, and "No" keeps both.
ActingRowCase deleteAsksAgainForAPaymentStoredWhileAsked(const char* name, const char* ledger,
                                                         const char* table, const char* book) {
    return {name,
            debtsIn(table),
            theLedger(ledger),
            pickTheSecondDebt,
            [book](ProgramFirm& firm) {
                app::testing::anotherCopyWhileAsked(
                    firm,
                    QStringLiteral("insert into pagosparcial (inscrip, anno, detalle, monto, fecha, "
                                   "fechapago, emision, Estado, libro) values ('7', 2026, 'Pago', 100, "
                                   "'2026-02-10', '2026-02-10', 2, 'P', ?)"),
                    {QLatin1String(book)});
            },
            [](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes, host::vbNo});
                press(w, "XPButton2"); // "Eliminar"
            },
            [table](ProgramFirm& firm) {
                app::testing::expectAskedAgainNaming(QStringLiteral("Se eliminará también el pago parcial"));
                EXPECT_EQ(state(firm, table, 2), QStringLiteral("I"));
                EXPECT_EQ(count(firm, QStringLiteral("select count(*) from pagosparcial")), 1);
            }};
}

// Two payments of 10 and 20 on debt 2 and one of 30 on debt 1, all entered today.
void seedPayments(ProgramFirm& firm, const char* table, const char* book) {
    seedDebts(firm, table);
    const QDate today = host::Clock::today();
    for (const auto& [receipt, amount] : {std::pair{1, 30.0}, {2, 10.0}, {2, 20.0}})
        firm.exec(QStringLiteral("insert into pagosparcial (inscrip, anno, detalle, monto, fecha, fechapago, "
                                 "emision, Estado, libro) values ('7', 2026, 'Pago', ?, ?, ?, ?, 'P', ?)"),
                  {amount, today, today, receipt, QLatin1String(book)});
}

// "Eliminar pago parcial" on the payment of 20 the user clicked, after the ledger's search of the
// period's partial payments reopened the shared payments on every payment of the day.
ActingRowCase deletePaymentAfterPeriodSearch() {
    return {"client_partial_payment_delete_after_the_period_search",
            [](ProgramFirm& firm) { seedPayments(firm, "cuentacorr", "C"); },
            itsPartialPayments("Form3", "Form9"),
            pickThePaymentOf20,
            [](ProgramFirm&) {
                // The main window's "Cuenta Corriente" shows the ledger with its period searches.
                app::context().CuentaCorrDesdePrincipal = 1;
                QWidget* ledger = Modules::window(QStringLiteral("Form3"));
                ASSERT_TRUE(ledger);
                Modules::show(ledger);
                for (const char* button : {"XPButton3", "XPButton10", "XPButton11"})
                    if (auto* b = ledger->findChild<QWidget*>(QString::fromLatin1(button)))
                        b->setVisible(true);
                showSettled(*ledger);
                press(*ledger, "XPButton3");
                press(*ledger, "XPButton12");
                ASSERT_EQ(data::DataEnvironment::current().rspagoparcial().recordCount(), 3);
                ledger->hide();
            },
            [](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes});
                press(w, "XPButton1");
            },
            [](ProgramFirm& firm) {
                EXPECT_EQ(
                    app::testing::TestFirm::shownTexts(),
                    QStringList{QStringLiteral("Esta por eliminar el pago parcial de 20,00 del %1 ¿Continua?")
                                    .arg(host::Clock::today().toString(QStringLiteral("dd/MM/yyyy")))});
                EXPECT_EQ(count(firm, QStringLiteral("select count(*) from pagosparcial where monto = 20")),
                          0);
                EXPECT_EQ(count(firm, QStringLiteral("select count(*) from pagosparcial")), 2);
            }};
}

// "Eliminar pago parcial" on a payment that another copy deleted meanwhile.
ActingRowCase deleteDeletedPayment() {
    return {"debtor_partial_payment_delete_of_a_payment_another_copy_deleted",
            [](ProgramFirm& firm) { seedPayments(firm, "deudacuentacorriente", "D"); },
            itsPartialPayments("Form11", "Form12"),
            pickThePaymentOf20,
            [](ProgramFirm& firm) {
                anotherCopy(firm, QStringLiteral("delete from pagosparcial where monto = 20"));
            },
            [](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes});
                press(w, "XPButton1");
            },
            [](ProgramFirm& firm) {
                const QStringList told = app::testing::TestFirm::shownTexts();
                ASSERT_EQ(told.size(), 2);
                EXPECT_EQ(
                    told.last(),
                    QStringLiteral("No se eliminó nada: el pago parcial de 20,00 del %1 ya no está (otro "
                                   "usuario lo eliminó).")
                        .arg(host::Clock::today().toString(QStringLiteral("dd/MM/yyyy"))));
                EXPECT_EQ(count(firm, QStringLiteral("select count(*) from pagosparcial")), 2);
            }};
}

// Two copies of the program on one data folder: another copy changes the debt's detail between
// this user's pick and "Pago de Cuota", which marks the debt paid and leaves the detail as stored.
ActingRowCase payKeepsWhatAnotherCopyStored(const char* name, const char* ledger, const char* table) {
    return {name,
            debtsIn(table),
            theLedger(ledger),
            pickTheSecondDebt,
            [table](ProgramFirm& firm) {
                anotherCopy(firm, QStringLiteral("update %1 set detalle = 'Honorarios 2, ajustados' where "
                                                 "emision = 2")
                                      .arg(QLatin1String(table)));
            },
            [](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes});
                press(w, "XPButton4"); // "Pago de Cuota"
            },
            [table](ProgramFirm& firm) {
                // Asked about as picked, before it is read again to be written.
                EXPECT_EQ(
                    app::testing::TestFirm::shownTexts(),
                    QStringList{QStringLiteral("Esta por marcar como pagada la deuda «Honorarios 2» (recibo "
                                               "Nº 2, 200,00) con fecha %1 ¿Continua?")
                                    .arg(host::Clock::today().toString(QStringLiteral("dd/MM/yyyy")))});
                EXPECT_EQ(
                    firm.value(QStringLiteral("select detalle || '/' || Estado from %1 where emision = 2")
                                   .arg(QLatin1String(table)))
                        .toString()
                        .toStdString(),
                    "Honorarios 2, ajustados/P");
            }};
}

// Another copy records a partial payment of 100 on the debt of 200 this user picked: this user's
// payment of 150 is measured against what the debt owes now, refused with the 100,00 still owed, and
// nothing more is recorded.
ActingRowCase paymentAfterAnotherCopysPayment(const char* name, const char* ledger, const char* payments,
                                              const char* table, const char* book) {
    return {name,
            debtsIn(table),
            itsPartialPayments(ledger, payments),
            payOnTheSecondDebt("150"),
            [book](ProgramFirm& firm) {
                anotherCopy(
                    firm,
                    QStringLiteral("insert into pagosparcial (inscrip, anno, detalle, monto, fecha, "
                                   "fechapago, emision, Estado, libro) values ('7', 2026, 'Pago', 100, "
                                   "'2026-02-10', '2026-02-10', 2, 'P', ?)"),
                    {QLatin1String(book)});
            },
            [](ProgramFirm&, QWidget& w) { press(w, "XPButton12"); }, // "Cargar pago parcial"
            [table](ProgramFirm& firm) {
                const QStringList told = app::testing::TestFirm::shownTexts();
                ASSERT_EQ(told.size(), 1);
                EXPECT_TRUE(
                    told[0].startsWith(QStringLiteral("El pago de 150,00 es mayor que lo que falta pagar")))
                    << told[0].toStdString();
                EXPECT_TRUE(told[0].contains(QStringLiteral(": 100,00."))) << told[0].toStdString();
                EXPECT_EQ(count(firm, QStringLiteral("select count(*) from pagosparcial")), 1);
                EXPECT_EQ(state(firm, table, 2), QStringLiteral("I"));
            }};
}

const ActingRowCases cases({
    payKeepsWhatAnotherCopyStored("client_ledger_pay_keeps_what_another_copy_stored", "Form3", "cuentacorr"),
    paymentAfterAnotherCopysPayment("debtor_partial_payment_after_another_copys_payment", "Form11", "Form12",
                                    "deudacuentacorriente", "D"),
    payAfterPartialPayments("client_ledger_pay_after_the_partial_payments", "Form3", "Form9", "cuentacorr"),
    payAfterPartialPayments("debtor_ledger_pay_after_the_partial_payments", "Form11", "Form12",
                            "deudacuentacorriente"),
    deleteAfterPartialPayments("client_ledger_delete_after_the_partial_payments", "Form3", "Form9",
                               "cuentacorr"),
    deleteAfterPartialPayments("debtor_ledger_delete_after_the_partial_payments", "Form11", "Form12",
                               "deudacuentacorriente"),
    actOnDeletedDebt("client_ledger_pay_of_a_debt_another_copy_deleted", "Form3", "cuentacorr", "XPButton4"),
    actOnDeletedDebt("debtor_ledger_delete_of_a_debt_another_copy_deleted", "Form11", "deudacuentacorriente",
                     "XPButton2"),
    paymentOnDeletedDebt("client_partial_payment_on_a_debt_another_copy_deleted", "Form3", "Form9",
                         "cuentacorr"),
    paymentOnDeletedDebt("debtor_partial_payment_on_a_debt_another_copy_deleted", "Form11", "Form12",
                         "deudacuentacorriente"),
    deletePaymentAfterPeriodSearch(),
    deleteDeletedPayment(),
    deleteAsksAgainForAPaymentStoredWhileAsked(
        "client_ledger_delete_asks_again_for_a_payment_stored_while_asked", "Form3", "cuentacorr", "C"),
    deleteAsksAgainForAPaymentStoredWhileAsked(
        "debtor_ledger_delete_asks_again_for_a_payment_stored_while_asked", "Form11", "deudacuentacorriente",
        "D"),
});

} // namespace
