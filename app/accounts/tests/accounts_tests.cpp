#include "../../testsupport/TestFirm.h"
#include "../../testsupport/UserHand.h"

#include "XPButton.h"
#include "XPText.h"
#include "accounts/LedgerRules.h"
#include "accounts/LedgerWindow.h"
#include "accounts/PartialPayments.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "report/ReportPreview.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

namespace app {
void registerAccounts();
}

using app::accounts::Ledger;
using app::accounts::LedgerWindow;
using app::accounts::PartialPayments;
using app::testing::clickRow;
using app::testing::highlightedRows;
using app::testing::press;
using app::testing::TestFirm;
using app::testing::typeOver;
using app::testing::typingLine;

namespace {

const QDate kToday(2026, 3, 10);

struct Firm : TestFirm {
    Firm() {
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        report::Reports::reset();
    }
    ~Firm() { report::Reports::reset(); }
    // A debt straight into a ledger table.
    void debt(const char* table, const QString& holder, qint64 receipt, double amount, const QDate& date,
              const char* state = "I", const QDate& paidOn = {}) {
        exec(QStringLiteral(
                 "insert into %1 (inscrip, anno, detalle, monto, fecha, emision, Estado, fechapago) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?)")
                 .arg(QLatin1String(table)),
             {holder, date.year(), QStringLiteral("Honorarios %1").arg(receipt), amount, date, receipt,
              QLatin1String(state), paidOn.isValid() ? QVariant(paidOn) : QVariant()});
    }
    int count(const QString& sql, const QVariantList& params = {}) { return value(sql, params).toInt(); }
};

template <typename T> T* find(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

void click(QWidget& w, const char* button) {
    emit find<qkxp::XPButton>(w, button)->Click();
}

void setDetailAndAmount(LedgerWindow& w, const QString& detail, const QString& amount) {
    w.detailBox()->setPlainText(detail);
    find<qkxp::XPText>(w, "XPText3")->setText(amount);
}

QStringList column(data::Recordset& rs, const char* field) {
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, QString::fromLatin1(field)).toString();
    return out;
}

void showAndWait(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

std::unique_ptr<LedgerWindow> clientLedger(const QString& client) {
    app::context().CuentaCorrDesdePrincipal = 0;
    app::context().ClienteActual = client;
    return std::make_unique<LedgerWindow>(Ledger::Client);
}

} // namespace

TEST(LateInterest, DaysCountTheDayOfPaymentAndNeverGoBelowZero) {
    struct Case {
        double amount, rate;
        QDate due, paid;
        double interest;
    } cases[] = {
        {1000, 0.1, QDate(2026, 3, 1), QDate(2026, 3, 1), 1},   // same day: one day of interest
        {1000, 0.1, QDate(2026, 3, 1), QDate(2026, 3, 11), 11}, // ten days later
        {1000, 0.1, QDate(2026, 3, 2), QDate(2026, 3, 1), 0},   // one day early
        {1000, 0.1, QDate(2026, 3, 5), QDate(2026, 3, 1), 0},   // several days early: not negative
        {1000, 0.1, QDate(2024, 2, 28), QDate(2024, 3, 1), 3},  // leap year: 29 February counts
        {1000, 0.1, QDate(2023, 2, 28), QDate(2023, 3, 1), 2},
        {0, 0.1, QDate(2026, 3, 1), QDate(2026, 4, 1), 0},
        {12.5, 2, QDate(2026, 1, 1), QDate(2026, 1, 1), 0.25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(app::accounts::lateInterest(c.amount, c.rate, c.due, c.paid), c.interest)
            << c.due.toString().toStdString() << " " << c.paid.toString().toStdString();
}

TEST(LateInterest, CalculatorReadsTheFirmRateAndTheRegionalAmount) {
    Firm firm;
    firm.exec(QStringLiteral("update DatosGim set interes = 0.1"));
    auto w = clientLedger(QStringLiteral("1"));
    click(*w, "XPButton16");
    EXPECT_TRUE(find<QWidget>(*w, "Calculo")->isVisibleTo(w.get()));
    auto* amount = find<widgets::TextBox>(*w, "Text1");
    auto* result = find<widgets::TextBox>(*w, "Text2");
    EXPECT_EQ(amount->text(), QString());
    find<widgets::DatePicker>(*w, "DTPicker4")->setDate(QDate(2026, 3, 1));
    find<widgets::DatePicker>(*w, "DTPicker5")->setDate(QDate(2026, 3, 11));
    amount->setText(QString());
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("12.5"));
    EXPECT_EQ(amount->text(), QStringLiteral("12.5")); // the keys as typed: the reader takes either mark
    amount->setText(QStringLiteral("1.000,00"));
    click(*w, "XPButton17");
    EXPECT_EQ(result->text(), QStringLiteral("11,00"));
    // A sum of money: pesos and cents, the figure rounded to the cent.
    amount->setText(QStringLiteral("1.500,50"));
    find<widgets::DatePicker>(*w, "DTPicker5")->setDate(QDate(2026, 3, 1));
    click(*w, "XPButton17");
    EXPECT_EQ(result->text(), QStringLiteral("1,50"));
    amount->setText(QString());
    click(*w, "XPButton17");
    EXPECT_EQ(amount->text(), QStringLiteral("0"));
    EXPECT_EQ(result->text(), QStringLiteral("0,00"));
    amount->setText(QStringLiteral("mil"));
    click(*w, "XPButton17");
    EXPECT_EQ(result->text(), QStringLiteral("0,00")) << "a text that is no number leaves the result";
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    click(*w, "XPButton18");
    EXPECT_FALSE(find<QWidget>(*w, "Calculo")->isVisibleTo(w.get()));
}

// The interest the calculator shows is a sum of money, in pesos and cents: the user copies it, goes
// back to the debt's boxes and pastes it into the amount, and the debt is taken as it reads.
TEST(LateInterest, TheInterestShownPastesIntoTheDebtsAmount) {
    Firm firm;
    firm.exec(QStringLiteral("update DatosGim set interes = 0.1"));
    auto w = clientLedger(QStringLiteral("7"));
    showAndWait(*w);
    press(*w, "XPButton16"); // "Calculo de Interes"
    typeOver(find<widgets::TextBox>(*w, "Text1"), QStringLiteral("1.500,50"));
    press(*w, "XPButton17"); // "Calcular": due and paid today, one day at 0,1 %
    auto* result = find<widgets::TextBox>(*w, "Text2");
    EXPECT_EQ(result->text().toStdString(), "1,50");
    result->setFocus();
    QTest::keyClick(result, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(result, Qt::Key_C, Qt::ControlModifier);
    press(*w, "XPButton18"); // "Salir"
    typeOver(w->detailBox(), QStringLiteral("Intereses por mora"));
    QWidget* amount = typingLine(*w, "XPText3");
    ASSERT_TRUE(amount);
    QTest::mouseClick(amount, Qt::LeftButton, {}, amount->rect().center());
    QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(amount, Qt::Key_V, Qt::ControlModifier);
    press(*w, "XPButton1"); // "Cargar"
    EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(), "");
    EXPECT_DOUBLE_EQ(
        firm.value(QStringLiteral("select monto from cuentacorr where detalle = 'Intereses por mora'"))
            .toDouble(),
        1.5);
}

// The calculator's amount box opens empty in both ledgers: clicked into and typed, it holds the
// amount as typed, not the typing mixed with a sample "0.00".
TEST(LateInterest, TheAmountBoxOpensEmptyAndTakesWhatIsTyped) {
    for (const Ledger ledger : {Ledger::Client, Ledger::Debtor}) {
        SCOPED_TRACE(ledger == Ledger::Client ? "client ledger" : "debtor ledger");
        Firm firm;
        firm.exec(QStringLiteral("update DatosGim set interes = 0.1"));
        app::context().CuentaCorrDesdePrincipal = 0;
        app::context().CCDeudorDesdePrincipal = 0;
        app::context().ClienteActual = QStringLiteral("1");
        app::context().DeudorActual = 1;
        LedgerWindow w(ledger);
        showAndWait(w);
        press(w, "XPButton16"); // "Calculo de Interes"
        auto* amount = find<widgets::TextBox>(w, "Text1");
        EXPECT_EQ(amount->text(), QString());
        QTest::mouseClick(amount, Qt::LeftButton, {}, amount->rect().center());
        QTest::keyClicks(amount, QStringLiteral("1000"));
        press(w, "XPButton17"); // "Calcular": due and paid today, one day at 0.1 %
        EXPECT_EQ(amount->text(), QStringLiteral("1000"));
        EXPECT_EQ(find<widgets::TextBox>(w, "Text2")->text(), QStringLiteral("1,00"));
    }
}

// A firm that never set its daily rate holds none, or the 0 of a new file: the calculator says so
// and computes nothing; once the rate is set the typed amount is read as written.
TEST(LateInterest, NoRateSetIsToldAndNothingIsComputed) {
    Firm firm;
    auto w = clientLedger(QStringLiteral("1"));
    showAndWait(*w);
    press(*w, "XPButton16");
    auto* amount = find<widgets::TextBox>(*w, "Text1");
    auto* result = find<widgets::TextBox>(*w, "Text2");
    typeOver(amount, QStringLiteral("1.000"));
    for (const QVariant& rate : {QVariant(), QVariant(0)}) {
        firm.exec(QStringLiteral("update DatosGim set interes = ?"), {rate});
        result->setText(QStringLiteral("sin calcular"));
        host::MessageBoxes::clearShown();
        press(*w, "XPButton17");
        EXPECT_EQ(
            TestFirm::shownTexts(),
            QStringList{QStringLiteral(
                "El estudio no tiene cargado el interés diario (Panel de Control, Datos del Estudio).")})
            << rate.toString().toStdString();
        EXPECT_EQ(result->text(), QStringLiteral("sin calcular"));
    }
    firm.exec(QStringLiteral("update DatosGim set interes = 0.1"));
    host::MessageBoxes::clearShown();
    press(*w, "XPButton17"); // due and paid today: one day of interest on a thousand
    EXPECT_EQ(TestFirm::shownTexts(), QStringList());
    EXPECT_EQ(result->text(), QStringLiteral("1,00"));
    typeOver(amount, QStringLiteral("NaN"));
    press(*w, "XPButton17");
    EXPECT_EQ(result->text(), QStringLiteral("1,00"));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Monto: «NaN» no es un monto")));
}

TEST(ReceiptCounter, FollowsTheHighestStoredReceiptWithinFive) {
    struct Case {
        qint64 registro;
        std::vector<qint64> stored;
        qint64 counter;
    } cases[] = {
        {10, {1, 2, 3, 4, 5, 6, 7, 8}, 8}, // 9 and 10 deleted: issued again
        {10, {1, 2, 3, 4}, 10},            // none of 5 or more: kept
        {10, {12}, 12},                    // a higher one stored meanwhile
        {0, {}, 0},
        {40000, {40001}, 40001}, // past the old 16-bit limit
    };
    for (const Case& c : cases) {
        Firm firm;
        firm.exec(QStringLiteral("update registro set Registro = ?"), {c.registro});
        for (qint64 n : c.stored)
            firm.debt("cuentacorr", QStringLiteral("7"), n, 10, kToday);
        qint64 counter = -1;
        ASSERT_TRUE(app::accounts::refreshReceiptCounter(*firm.env, counter).ok());
        EXPECT_EQ(counter, c.counter) << c.registro;
        EXPECT_EQ(firm.value(QStringLiteral("select Registro from registro")).toLongLong(), c.counter);
    }
    Firm firm;
    firm.exec(QStringLiteral("delete from registro"));
    qint64 counter = -1;
    ASSERT_TRUE(app::accounts::refreshReceiptCounter(*firm.env, counter).ok());
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from registro")), 1)
        << "the missing row is created with 0";
}

// Receipts an older file holds in odd forms (text, a real far past any number, the last number
// itself, fractions, numbers below 1) and an odd counter: the next receipts are the next free whole
// numbers, in both ledgers, and never wrap or repeat.
TEST(ReceiptCounter, OddValuesOfAnOlderFileNeverStopTheCount) {
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    const struct {
        const char* what;
        Ledger ledger;
        QVariant registro;
        QVariantList stored;
        qint64 first; // the next two receipts issued are first and first + 1
    } cases[] = {
        {"a receipt as text", Ledger::Client, 2, {1, 2, QStringLiteral("A12")}, 3},
        {"a real past any number", Ledger::Client, 2, {1, 2, 1e300}, 3},
        {"the last number", Ledger::Client, 3, {1, 2, 3, kLast}, 4},
        {"the last number, a gap below", Ledger::Client, 0, {1, 5, kLast}, 6},
        {"only the last number", Ledger::Client, 0, {kLast}, 1},
        {"fractions and numbers below 1", Ledger::Client, 0, {-7, 0, 12.5}, 13},
        {"a counter as text", Ledger::Client, QStringLiteral("A12"), {1, 2}, 3},
        {"a counter at the last number", Ledger::Client, kLast, {1, 2}, 3},
        {"a counter at the first number", Ledger::Client, std::numeric_limits<qint64>::min(), {1, 2}, 3},
        {"a debtor receipt at the last number", Ledger::Debtor, 0, {1, 2, kLast}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Firm firm;
        firm.exec(QStringLiteral("update registro set Registro = ?"), {c.registro});
        const char* table = app::accounts::ledgerInfo(c.ledger).table;
        for (const QVariant& receipt : c.stored)
            firm.exec(QStringLiteral(
                          "insert into %1 (inscrip, anno, detalle, monto, fecha, emision, Estado) values "
                          "('7', 2026, 'Honorarios', 10, ?, ?, 'I')")
                          .arg(QLatin1String(table)),
                      {kToday, receipt});
        qint64 counter = -1;
        EXPECT_TRUE(app::accounts::refreshReceiptCounter(*firm.env, counter).ok());
        const app::accounts::NewDebt debt{QStringLiteral("7"), QStringLiteral("Consulta"), 100, kToday};
        for (qint64 expected : {c.first, c.first + 1}) {
            qint64 receipt = 0;
            const data::DbResult r = app::accounts::addDebt(*firm.env, c.ledger, debt, counter, &receipt);
            EXPECT_TRUE(r.ok()) << r.message().toStdString();
            EXPECT_EQ(receipt, expected);
            counter = receipt;
        }
        EXPECT_EQ(firm.count(
                      QStringLiteral("select count(*) from %1 where detalle = 'Consulta' and emision between "
                                     "1 and ?")
                          .arg(QLatin1String(table)),
                      {kLast}),
                  2);
    }
}

// The number after the last free one: none left is told, and nothing is issued.
TEST(ReceiptCounter, WhenEveryNumberIsTakenTheUserIsTold) {
    const struct {
        std::vector<qint64> stored;
        std::optional<qint64> next;
    } cases[] = {
        {{1, 2, 3, 4, 5}, std::nullopt}, {{1, 2, 5}, 3}, {{2, 3, 5}, 4}, {{5}, 1}, {{}, 1},
    };
    for (const auto& c : cases) {
        Firm firm;
        for (qint64 n : c.stored)
            firm.debt("cuentacorr", QStringLiteral("7"), n, 10, kToday);
        qint64 next = -1;
        const data::DbResult r = app::accounts::nextReceipt(*firm.env, Ledger::Client, 0, &next, 5);
        EXPECT_EQ(r.ok(), c.next.has_value()) << r.message().toStdString();
        if (c.next) {
            EXPECT_EQ(next, *c.next);
        } else {
            EXPECT_TRUE(r.message().startsWith(QStringLiteral("No quedan números de recibo libres")))
                << r.message().toStdString();
            EXPECT_EQ(next, -1);
        }
    }
}

// As the user meets it: a client ledger of an older file with one receipt stored as text takes new
// debts, numbered after the others.
TEST(ClientLedger, AReceiptStoredAsTextLetsNewDebtsIn) {
    Firm firm;
    firm.exec(QStringLiteral("update registro set Registro = 2"));
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 10, kToday, "P", kToday);
    firm.debt("cuentacorr", QStringLiteral("7"), 2, 10, kToday, "P", kToday);
    firm.exec(QStringLiteral("insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, Estado, "
                             "fechapago) values ('7', 2009, 'Antiguo', 10, ?, 'A12', 'P', ?)"),
              {kToday, kToday});
    auto w = clientLedger(QStringLiteral("7"));
    host::MessageBoxes::clearShown();
    setDetailAndAmount(*w, QStringLiteral("Consulta"), QStringLiteral("1.500"));
    click(*w, "XPButton1");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << shownmessages::at(0).text.toStdString();
    EXPECT_EQ(column(w->ledgerRows(), "emision"), QStringList{"3"});
    EXPECT_EQ(app::context().UltimaEmision, 3);
}

TEST(ClientLedger, LoadsDebtsNumberedFromTheCounter) {
    Firm firm;
    firm.exec(QStringLiteral("update registro set Registro = 10"));
    for (qint64 n : {1, 2, 3, 4, 5, 6, 7, 8})
        firm.debt("cuentacorr", QStringLiteral("3"), n, 10, kToday, "P", kToday);
    auto w = clientLedger(QStringLiteral("7"));
    EXPECT_EQ(find<widgets::XpLabel>(*w, "Label5")->text(), QStringLiteral("7"));
    EXPECT_EQ(app::context().UltimaEmision, 8);

    find<widgets::DatePicker>(*w, "DTPicker1")->setDate(QDate(2025, 12, 20)); // a debt of last year
    setDetailAndAmount(*w, QStringLiteral("Consulta"), QStringLiteral("1.234,50"));
    click(*w, "XPButton1");
    click(*w, "XPButton1"); // the boxes keep their text: the same debt again
    data::Recordset& rs = w->ledgerRows();
    EXPECT_EQ(column(rs, "emision"), QStringList({"9", "10"}));
    EXPECT_EQ(column(rs, "anno"), QStringList({"2026", "2026"}));
    EXPECT_DOUBLE_EQ(rs.valueAt(0, QStringLiteral("monto")).toDouble(), 1234.5);
    EXPECT_EQ(rs.valueAt(0, QStringLiteral("fecha")).toDate(), QDate(2025, 12, 20));
    EXPECT_EQ(rs.valueAt(1, QStringLiteral("Estado")).toString(), QStringLiteral("I"));
    EXPECT_EQ(find<widgets::DataGrid>(*w, "DataGrid1")->recordset(), &rs);
    EXPECT_EQ(firm.value(QStringLiteral("select Registro from registro")).toInt(), 8)
        << "loading never writes it";

    // The next opening takes the highest number as the counter.
    w.reset();
    w = clientLedger(QStringLiteral("7"));
    EXPECT_EQ(app::context().UltimaEmision, 10);

    // Typed amounts keep their keys; empty boxes and non-numbers write nothing.
    auto* amount = find<qkxp::XPText>(*w, "XPText3");
    amount->setText(QString());
    amount->Focus();
    QTest::keyClicks(amount->findChild<QLineEdit*>(), QStringLiteral("12,50"));
    EXPECT_EQ(amount->text(), QStringLiteral("12,50"));
    const struct {
        QString detail, amount, message;
    } refusals[] = {
        {QString(), QStringLiteral("5"), QStringLiteral("Los campos detalle y monto no pueden estar vacios")},
        {QStringLiteral("x"), QString(), QStringLiteral("Los campos detalle y monto no pueden estar vacios")},
        {QStringLiteral("x"), QStringLiteral("doce"),
         QStringLiteral("Monto de la deuda: «doce» no es un monto: escríbalo con cifras, el punto de los "
                        "miles y la coma decimal, por ejemplo 1.234,50.")},
        {QStringLiteral("x"), QStringLiteral("1,2,3"),
         QStringLiteral("Monto de la deuda: «1,2,3» no es un monto: escríbalo con cifras, el punto de los "
                        "miles y la coma decimal, por ejemplo 1.234,50.")},
    };
    for (const auto& r : refusals) {
        host::MessageBoxes::clearShown();
        setDetailAndAmount(*w, r.detail, r.amount);
        click(*w, "XPButton1");
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(shownmessages::at(0).text, r.message);
        EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("   Informe del sistema"));
        EXPECT_EQ(app::context().UltimaEmision, 10);
    }
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr where inscrip = '7'")), 2);
}

// Amounts typed key by key as an Argentine user writes them: stored as meant, or refused with a
// message whose example the box takes; nothing is ever stored a thousand times off.
TEST(ClientLedger, AmountsAreReadAsTheUserWritesThem) {
    Firm firm;
    auto w = clientLedger(QStringLiteral("7"));
    showAndWait(*w);
    typeOver(w->detailBox(), QStringLiteral("Honorarios"));
    const auto lastAmount = [&] {
        return firm.value(QStringLiteral("select monto from cuentacorr where inscrip = '7' order by emision "
                                         "desc limit 1"));
    };
    // Stored, the box shows the sum as every sum of money shows: pesos and cents.
    const std::tuple<const char*, double, const char*> accepted[] = {
        {"1.500", 1500, "1.500,00"},    {"1.234,50", 1234.5, "1.234,50"}, {"1500,5", 1500.5, "1.500,50"},
        {"1500.5", 1500.5, "1.500,50"}, {"12,5", 12.5, "12,50"},          {"1.500,00", 1500, "1.500,00"},
        {"0,50", 0.5, "0,50"},
    };
    for (const auto& [typed, stored, shown] : accepted) {
        host::MessageBoxes::clearShown();
        typeOver(typingLine(*w, "XPText3"), QString::fromUtf8(typed));
        EXPECT_EQ(find<qkxp::XPText>(*w, "XPText3")->text(), QString::fromUtf8(typed)) << "no key is changed";
        press(*w, "XPButton1");
        EXPECT_EQ(TestFirm::shownTexts(), QStringList()) << typed;
        EXPECT_DOUBLE_EQ(lastAmount().toDouble(), stored) << typed;
        EXPECT_EQ(find<qkxp::XPText>(*w, "XPText3")->text().toStdString(), shown) << typed;
    }
    const int rows = firm.count(QStringLiteral("select count(*) from cuentacorr"));
    const qint64 counter = app::context().UltimaEmision;
    const char* const refused[] = {"1,500", "NaN", "inf", "-inf", "1,8E+308", "1e308", "1.000.000.000.000"};
    for (const char* typed : refused) {
        host::MessageBoxes::clearShown();
        typeOver(typingLine(*w, "XPText3"), QString::fromUtf8(typed));
        press(*w, "XPButton1");
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << typed;
        EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Monto de la deuda: «") +
                                                         QString::fromUtf8(typed)))
            << qPrintable(shownmessages::at(0).text);
        EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("   Informe del sistema"));
    }
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr")), rows);
    EXPECT_EQ(app::context().UltimaEmision, counter);
    EXPECT_EQ(
        firm.count(QStringLiteral("select count(*) from cuentacorr where monto is null or monto > 1e12")), 0);

    // "1,500" is offered both ways; the form the user then types is taken as written.
    host::MessageBoxes::clearShown();
    typeOver(typingLine(*w, "XPText3"), QStringLiteral("1,500"));
    press(*w, "XPButton1");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    const QString offer = shownmessages::at(0).text;
    EXPECT_TRUE(offer.contains(QStringLiteral(" 1.500 ")) && offer.contains(QStringLiteral(" 1,50 ")))
        << qPrintable(offer);
    typeOver(typingLine(*w, "XPText3"), QStringLiteral("1,50"));
    press(*w, "XPButton1");
    EXPECT_DOUBLE_EQ(lastAmount().toDouble(), 1.5);
}

// "Pago de Cuota" pays the debt the user picked, never one that stands alone after a store: the
// first debt of a client, just loaded, is listed unpicked, and paying then is refused beside the
// list, nothing paid; picked, it is paid, and afterwards no debt stands picked again.
TEST(ClientLedger, ADebtJustLoadedIsNotPaidUnpicked) {
    for (const Ledger ledger : {Ledger::Client, Ledger::Debtor}) {
        SCOPED_TRACE(ledger == Ledger::Client ? "client ledger" : "debtor ledger");
        Firm firm;
        const char* table = app::accounts::ledgerInfo(ledger).table;
        app::context().ClienteActual = QStringLiteral("7");
        app::context().DeudorActual = 7;
        app::context().CuentaCorrDesdePrincipal = 0;
        app::context().CCDeudorDesdePrincipal = 0;
        LedgerWindow w(ledger);
        showAndWait(w);
        auto* grid = find<widgets::DataGrid>(w, "DataGrid1");
        typeOver(w.detailBox(), QStringLiteral("Honorarios"));
        typeOver(typingLine(w, "XPText3"), QStringLiteral("1500"));
        press(w, "XPButton1"); // "Cargar Deuda"
        ASSERT_EQ(firm.count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 1);
        EXPECT_EQ(grid->model()->rowCount(), 1);
        EXPECT_EQ(highlightedRows(grid), 0) << "the debt just loaded looks picked";
        host::MessageBoxes::clearShown();
        press(w, "XPButton4"); // "Pago de Cuota"
        EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
        EXPECT_TRUE(host::MessageBoxes::shownBeside(grid)) << "not told beside the list";
        EXPECT_EQ(firm.count(
                      QStringLiteral("select count(*) from %1 where Estado = 'P'").arg(QLatin1String(table))),
                  0);
        EXPECT_EQ(highlightedRows(grid), 0);

        clickRow(grid, 0);
        host::MessageBoxes::scriptAnswers({host::vbYes}); // "Sí" to the payment's question
        press(w, "XPButton4");
        EXPECT_EQ(firm.count(
                      QStringLiteral("select count(*) from %1 where Estado = 'P'").arg(QLatin1String(table))),
                  1);
        EXPECT_EQ(highlightedRows(grid), 0) << "a debt stands picked after the payment";
    }
}

// With the keys alone: Down, Down goes to the second debt of the list and picks it, the list still
// holding all three; "Pago de Cuota" pressed with Enter names that debt and asks, "No" ready, and
// Enter there pays nothing; "Sí" pays that debt and no other. In both ledgers.
TEST(ClientLedger, TheDebtTheArrowsReachIsTheOneAskedAboutAndPaid) {
    for (const Ledger ledger : {Ledger::Client, Ledger::Debtor}) {
        SCOPED_TRACE(ledger == Ledger::Client ? "client ledger" : "debtor ledger");
        const char* table = app::accounts::ledgerInfo(ledger).table;
        Firm firm;
        firm.debt(table, QStringLiteral("7"), 1, 100, QDate(2026, 1, 5));
        firm.debt(table, QStringLiteral("7"), 2, 30000, QDate(2026, 2, 5));
        firm.debt(table, QStringLiteral("7"), 3, 50, QDate(2026, 2, 6));
        firm.exec(QStringLiteral("update %1 set detalle = 'Honorarios inicio' where emision = 2").arg(table));
        app::context().CuentaCorrDesdePrincipal = 0;
        app::context().CCDeudorDesdePrincipal = 0;
        app::context().ClienteActual = QStringLiteral("7");
        app::context().DeudorActual = 7;
        LedgerWindow w(ledger);
        showAndWait(w);
        auto* grid = find<widgets::DataGrid>(w, "DataGrid1");
        ASSERT_EQ(grid->model()->rowCount(), 3);
        grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        EXPECT_EQ(grid->model()->rowCount(), 3) << "the pick shrank the list under the keys";
        ASSERT_EQ(highlightedRows(grid), 1);
        EXPECT_EQ(grid->selectionModel()->selectedRows().value(0).row(), 1)
            << "Down, Down is not the second debt";

        const auto payWithEnter = [&] {
            auto* pay = find<qkxp::XPButton>(w, "XPButton4");
            pay->setFocus(Qt::TabFocusReason);
            QTest::keyClick(pay, Qt::Key_Return);
        };
        const auto state = [&](int receipt) {
            return firm.value(QStringLiteral("select Estado from %1 where emision = ?").arg(table), {receipt})
                .toString();
        };
        host::MessageBoxes::clearShown();
        payWithEnter(); // the question answered with Enter: its ready button
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "paid with no question";
        EXPECT_EQ(shownmessages::at(0).text,
                  QStringLiteral("Esta por marcar como pagada la deuda «Honorarios inicio» (recibo Nº 2, "
                                 "30.000,00) con fecha 10/03/2026 ¿Continua?"));
        EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Pago de Cuota"));
        EXPECT_EQ(shownmessages::at(0).style & host::vbDefaultButton2, host::vbDefaultButton2)
            << "\"No\" is not ready";
        EXPECT_EQ(state(1) + state(2) + state(3), QStringLiteral("III")) << "a debt was paid on \"No\"";
        EXPECT_EQ(grid->model()->rowCount(), 3);
        EXPECT_EQ(grid->selectionModel()->selectedRows().value(0).row(), 1) << "\"No\" lost the pick";

        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes});
        payWithEnter();
        EXPECT_EQ(state(1) + state(2) + state(3), QStringLiteral("IPI"));
    }
}

// The grid highlights a row only when it is the one that paying and deleting act on.
TEST(ClientLedger, NoRowLooksPickedUntilTheUserPicksOne) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 100, QDate(2026, 1, 5));
    firm.debt("cuentacorr", QStringLiteral("7"), 2, 200, QDate(2026, 2, 5));
    firm.debt("cuentacorr", QStringLiteral("7"), 3, 50, QDate(2026, 2, 6), "P", QDate(2026, 2, 7));
    auto w = clientLedger(QStringLiteral("7"));
    showAndWait(*w);
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid1");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(highlightedRows(grid), 0) << "two unpaid debts and none picked";
    press(*w, "XPButton4");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(highlightedRows(grid), 0);

    clickRow(grid, 1);
    EXPECT_EQ(grid->model()->rowCount(), 3) << "the pick shrank the list";
    EXPECT_EQ(highlightedRows(grid), 1) << "the picked debt";
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    press(*w, "XPButton4");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Esta por marcar como pagada la deuda «Honorarios 2» (recibo Nº 2, "
                                         "200,00) con fecha 10/03/2026 ¿Continua?")});
    EXPECT_EQ(firm.value(QStringLiteral("select Estado from cuentacorr where emision = 2")).toString(),
              QStringLiteral("P"));

    // A view of one row is the selection and shows it.
    press(*w, "XPButton7");
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(highlightedRows(grid), 1);
    press(*w, "XPButton5");
    EXPECT_EQ(highlightedRows(grid), 0);
}

// A debt that has partial payments is deleted only by a "Sí" the user chooses: Enter keeps it.
TEST(ClientLedger, EnterKeepsADebtThatHasPayments) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 100, QDate(2026, 1, 5));
    firm.debt("cuentacorr", QStringLiteral("7"), 2, 200, QDate(2026, 2, 5));
    firm.exec(QStringLiteral("insert into pagosparcial (inscrip, anno, monto, emision, Estado, libro) values "
                             "('7', 2026, 10, 2, 'P', 'C')"));
    auto w = clientLedger(QStringLiteral("7"));
    showAndWait(*w);
    auto* grid = find<widgets::DataGrid>(*w, "DataGrid1");
    clickRow(grid, 1);
    press(*w, "XPButton2"); // the question answered with Enter: its default button
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).style & host::vbDefaultButton2, host::vbDefaultButton2);
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr")), 2);
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from pagosparcial")), 1);

    // A debt with no payments asks the plain question, "No" ready as well.
    host::MessageBoxes::clearShown();
    clickRow(grid, 0);
    press(*w, "XPButton5");
    clickRow(grid, 0);
    host::MessageBoxes::scriptAnswers({host::vbNo});
    press(*w, "XPButton2");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).text,
              QStringLiteral("Esta por eliminar la deuda «Honorarios 1» (recibo Nº 1, 100,00) ¿Continua?"));
    EXPECT_EQ(shownmessages::at(0).style & host::vbDefaultButton2, host::vbDefaultButton2);
}

TEST(ClientLedger, PaySelectAndViews) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 100, QDate(2026, 1, 5));
    firm.debt("cuentacorr", QStringLiteral("7"), 2, 200, QDate(2026, 2, 5));
    firm.debt("cuentacorr", QStringLiteral("7"), 3, 50, QDate(2026, 2, 6), "P", QDate(2026, 2, 7));
    // A firm's file from before receipts were unique: the same receipt given to another client.
    firm.exec(QStringLiteral("drop index ux_cuentacorr_emision"));
    firm.debt("cuentacorr", QStringLiteral("8"), 2, 999, QDate(2026, 2, 5));
    auto w = clientLedger(QStringLiteral("7"));
    data::Recordset& rs = w->ledgerRows();
    EXPECT_EQ(column(rs, "emision"), QStringList({"1", "2"}));

    // Two rows in the view: nothing is paid, the full view follows.
    click(*w, "XPButton4");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
    EXPECT_EQ(column(rs, "emision"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr where Estado = 'P'")), 1);

    // A row click picks that receipt of that client, the list as it was; paying, once asked, marks
    // it with today.
    find<widgets::DataGrid>(*w, "DataGrid1")->clickRow(1);
    ASSERT_EQ(rs.recordCount(), 3);
    EXPECT_DOUBLE_EQ(rs.value(QStringLiteral("monto")).toDouble(), 200);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(*w, "XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select Estado from cuentacorr where inscrip = '7' and emision = 2"))
                  .toString(),
              QStringLiteral("P"));
    EXPECT_EQ(
        firm.value(QStringLiteral("select fechapago from cuentacorr where inscrip = '7' and emision = 2")),
        QVariant(QStringLiteral("2026-03-10")));
    EXPECT_EQ(firm.value(QStringLiteral("select Estado from cuentacorr where inscrip = '8'")).toString(),
              QStringLiteral("I"));

    // A paid row is refused: it keeps the day it was paid.
    host::Clock::set(QDateTime(kToday.addDays(1), QTime(9, 0)));
    find<widgets::DataGrid>(*w, "DataGrid1")->clickRow(2);
    click(*w, "XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select fechapago from cuentacorr where emision = 3")),
              QVariant(QStringLiteral("2026-02-07")));

    click(*w, "XPButton7");
    EXPECT_EQ(column(rs, "emision"), QStringList({"1"}));
    // One row in the view counts as the selection.
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(*w, "XPButton4");
    EXPECT_EQ(
        firm.count(QStringLiteral("select count(*) from cuentacorr where inscrip = '7' and Estado = 'I'")),
        0);
    click(*w, "XPButton5");
    EXPECT_EQ(rs.recordCount(), 3);
}

// "Pago de Cuota" on a debt already paid, in both ledgers, picked with a click: refused beside the
// grid with the day it was paid, which it keeps, before any question; an unpaid one is paid once the
// user says "Sí".
TEST(ClientLedger, ADebtAlreadyPaidIsRefusedBesideTheGridNamingTheDayItWasPaid) {
    for (const Ledger ledger : {Ledger::Client, Ledger::Debtor}) {
        SCOPED_TRACE(ledger == Ledger::Client ? "client ledger" : "debtor ledger");
        const char* table = ledger == Ledger::Client ? "cuentacorr" : "deudacuentacorriente";
        Firm firm;
        firm.debt(table, QStringLiteral("7"), 1, 100, QDate(2026, 1, 5));
        firm.debt(table, QStringLiteral("7"), 3, 50, QDate(2026, 2, 6), "P", QDate(2026, 2, 7));
        app::context().CuentaCorrDesdePrincipal = 0;
        app::context().CCDeudorDesdePrincipal = 0;
        app::context().ClienteActual = QStringLiteral("7");
        app::context().DeudorActual = 7;
        LedgerWindow w(ledger);
        showAndWait(w);
        auto* grid = find<widgets::DataGrid>(w, "DataGrid1");
        press(w, "XPButton5"); // "Ver todo"
        ASSERT_EQ(grid->model()->rowCount(), 2);
        clickRow(grid, 1);
        ASSERT_EQ(grid->model()->rowCount(), 2);
        host::MessageBoxes::clearShown();
        const quint64 boxes = host::MessageBoxes::boxesShown();
        press(w, "XPButton4"); // "Pago de Cuota"
        EXPECT_EQ(
            TestFirm::shownTexts(),
            QStringList{QStringLiteral("La deuda «Honorarios 3» (recibo Nº 3, 50,00) ya está pagada: se "
                                       "pagó el 07/02/2026. No se cambió nada.")});
        EXPECT_TRUE(host::MessageBoxes::shownBeside(grid)) << "not told beside the grid";
        EXPECT_EQ(host::MessageBoxes::boxesShown(), boxes) << "told in a box";
        EXPECT_EQ(firm.value(QStringLiteral("select fechapago from %1 where emision = 3").arg(table)),
                  QVariant(QStringLiteral("2026-02-07")));

        // The unpaid one: asked about, then paid with today.
        press(w, "XPButton5");
        clickRow(grid, 0);
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbYes});
        press(w, "XPButton4");
        EXPECT_EQ(
            TestFirm::shownTexts(),
            QStringList{QStringLiteral("Esta por marcar como pagada la deuda «Honorarios 1» (recibo Nº 1, "
                                       "100,00) con fecha 10/03/2026 ¿Continua?")});
        EXPECT_EQ(firm.value(QStringLiteral("select fechapago from %1 where emision = 1").arg(table)),
                  QVariant(QStringLiteral("2026-03-10")));
    }
}

TEST(ClientLedger, DeletingADebtTakesItsPartialPaymentsAlong) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 100, QDate(2026, 1, 5));
    firm.debt("cuentacorr", QStringLiteral("7"), 2, 200, QDate(2026, 2, 5));
    firm.debt("deudacuentacorriente", QStringLiteral("7"), 2, 300, QDate(2026, 2, 5));
    for (const char* book : {"C", "C", "D"})
        firm.exec(
            QStringLiteral("insert into pagosparcial (inscrip, anno, monto, emision, Estado, libro) values "
                           "('7', 2026, 10, 2, 'P', ?)"),
            {QLatin1String(book)});
    auto w = clientLedger(QStringLiteral("7"));
    data::Recordset& rs = w->ledgerRows();

    // No answer but Yes changes nothing.
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click(*w, "XPButton2");
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr")), 2);

    // No debt picked: nothing to ask about, only the message.
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(*w, "XPButton2");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr")), 2);

    find<widgets::DataGrid>(*w, "DataGrid1")->clickRow(1);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(*w, "XPButton2");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(
        shownmessages::at(0).text,
        QStringLiteral("Esta por eliminar la deuda «Honorarios 2» (recibo Nº 2, 200,00) ¿Continua?\n\nSe "
                       "eliminarán también los 2 pagos parciales registrados sobre esta deuda."));
    EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("Eliminacion de Registro"));
    EXPECT_EQ(column(rs, "emision"), QStringList({"1"}));
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from pagosparcial where libro = 'C'")), 0);
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from pagosparcial where libro = 'D'")), 1)
        << "the debtor's payment on an equal receipt stays";

    // A receipt given again after the deletion starts with no payments.
    w.reset();
    w = clientLedger(QStringLiteral("7"));
    EXPECT_EQ(app::context().UltimaEmision, 1);
    setDetailAndAmount(*w, QStringLiteral("Nueva"), QStringLiteral("5"));
    click(*w, "XPButton1");
    EXPECT_EQ(app::accounts::paymentCount(*firm.env, Ledger::Client, QStringLiteral("7"), 2), 0);
}

TEST(ClientLedger, FirmWideShowsNothingUntilAPeriodSearch) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 100, QDate(2026, 2, 1));
    firm.debt("cuentacorr", QStringLiteral("7"), 2, 100, QDate(2026, 2, 28));
    firm.debt("cuentacorr", QStringLiteral("9"), 3, 100, QDate(2026, 3, 1));
    firm.debt("cuentacorr", QStringLiteral("9"), 4, 100, QDate(2026, 1, 31));
    firm.debt("cuentacorr", QStringLiteral("9"), 5, 100, QDate(2026, 1, 10), "P", QDate(2026, 2, 28));
    firm.debt("deudacuentacorriente", QStringLiteral("1"), 1, 100, QDate(2026, 2, 10));
    firm.exec(
        QStringLiteral("insert into pagosparcial (inscrip, emision, monto, fecha, fechapago, Estado, libro) "
                       "values ('7', 1, 5, '2026-02-01', '2026-02-01', 'P', 'C'), ('1', 1, 6, '2026-02-28', "
                       "'2026-02-28', 'P', 'D'), ('1', 1, 7, '2026-03-01', '2026-03-01', 'P', 'D')"));
    app::context().CuentaCorrDesdePrincipal = 1;
    LedgerWindow w(Ledger::Client);
    EXPECT_FALSE(find<widgets::XpLabel>(w, "Label5")->isVisibleTo(&w)) << "no record number of its own";
    EXPECT_EQ(find<widgets::DataGrid>(w, "DataGrid1")->model()->rowCount(), 0);

    click(w, "XPButton10");
    auto* panel = find<widgets::XpFrame>(w, "xpFrame3");
    EXPECT_TRUE(panel->isVisibleTo(&w));
    EXPECT_EQ(panel->caption(), QStringLiteral("Deuda por periodo"));
    find<widgets::DatePicker>(w, "DTPicker2")->setDate(QDate(2026, 2, 1));
    find<widgets::DatePicker>(w, "DTPicker3")->setDate(QDate(2026, 2, 28));
    click(w, "XPButton12");
    EXPECT_EQ(column(w.ledgerRows(), "emision"), QStringList({"1", "2"}))
        << "both ends of the period included";

    click(w, "XPButton11");
    EXPECT_EQ(panel->caption(), QStringLiteral("Cobrado por periodo"));
    click(w, "XPButton12");
    EXPECT_EQ(column(w.ledgerRows(), "emision"), QStringList({"5"}));
    click(w, "XPButton13");
    EXPECT_EQ(report::Reports::rowsFor(*report::Reports::layout(QStringLiteral("DataReport1")))->rowCount(),
              1);

    click(w, "XPButton3");
    click(w, "XPButton12");
    data::Recordset& payments = firm.env->rspagoparcial();
    EXPECT_EQ(column(payments, "monto"), QStringList({"5", "6"})) << "client and debtor payments alike";
    EXPECT_EQ(find<widgets::DataGrid>(w, "DataGrid1")->recordset(), &payments);
    click(w, "XPButton13");
    auto* title = report::Reports::layout(QStringLiteral("DataReport5"))
                      ->control(QStringLiteral("ReportHeader"), QStringLiteral("Etiqueta5"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->caption,
              QStringLiteral("Informe de pagos por periodo comprendido del 01/02/2026 y el 28/02/2026"));

    // An inverted period finds nothing.
    click(w, "XPButton10");
    find<widgets::DatePicker>(w, "DTPicker2")->setDate(QDate(2026, 3, 1));
    find<widgets::DatePicker>(w, "DTPicker3")->setDate(QDate(2026, 2, 1));
    click(w, "XPButton12");
    EXPECT_EQ(w.ledgerRows().recordCount(), 0);
    click(w, "XPButton14");
    EXPECT_FALSE(panel->isVisibleTo(&w));
}

// "Ficha" and the number beside it name the record the ledger is of: the client or debtor it was
// opened for, or the debtor last picked in the debtors window. Opened for the whole firm with none
// of those, the line is not shown, rather than a "Ficha 0" that reads as a record's.
TEST(Ledgers, TheFichaLineNamesOnlyARecordThatApplies) {
    Firm firm;
    const struct {
        const char* what;
        Ledger ledger;
        int fromMainWindow;
        qint64 debtorPicked;
        const char* shown; // nullptr: no "Ficha" line
    } cases[] = {
        {"a client's ledger", Ledger::Client, 0, 0, "7"},
        {"the firm's client ledger", Ledger::Client, 1, 0, nullptr},
        {"the firm's client ledger, a debtor picked", Ledger::Client, 1, 4, nullptr},
        {"a debtor's ledger", Ledger::Debtor, 0, 4, "4"},
        {"the firm's debtor ledger, a debtor picked", Ledger::Debtor, 1, 4, "4"},
        {"the firm's debtor ledger, none picked", Ledger::Debtor, 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app::context().ClienteActual = QStringLiteral("7");
        app::context().DeudorActual = c.debtorPicked;
        app::context().CuentaCorrDesdePrincipal = c.ledger == Ledger::Client ? c.fromMainWindow : 0;
        app::context().CCDeudorDesdePrincipal = c.ledger == Ledger::Debtor ? c.fromMainWindow : 0;
        LedgerWindow w(c.ledger);
        showAndWait(w);
        auto* caption = find<widgets::XpLabel>(w, "Label1");
        auto* number = find<widgets::XpLabel>(w, "Label5");
        EXPECT_EQ(caption->isVisible(), c.shown != nullptr);
        EXPECT_EQ(number->isVisible(), c.shown != nullptr);
        if (c.shown) {
            EXPECT_EQ(number->text(), QString::fromLatin1(c.shown));
        }
    }
    app::context().CuentaCorrDesdePrincipal = 0;
    app::context().CCDeudorDesdePrincipal = 0;
    app::context().DeudorActual = 0;
}

TEST(DebtFlags, RecomputedFromUnpaidRowsThenPrinted) {
    Firm firm;
    for (const char* surname : {"Alvarez", "Benitez", "Castro"})
        firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, deuda) values (?, ?, -1)"),
                  {QString::fromLatin1(surname).left(1), QString::fromLatin1(surname)});
    // Alvarez (1): only paid rows. Benitez (2): one unpaid row. Castro (3): nothing.
    firm.debt("cuentacorr", QStringLiteral("1"), 1, 100, kToday, "P", kToday);
    firm.debt("cuentacorr", QStringLiteral("2"), 2, 100, kToday, "P", kToday);
    firm.debt("cuentacorr", QStringLiteral("2"), 3, 100, kToday);
    firm.debt("deudacuentacorriente", QStringLiteral("3"), 1, 100, kToday); // a debtor's, not Castro's
    app::context().CuentaCorrDesdePrincipal = 1;
    LedgerWindow w(Ledger::Client);
    showAndWait(w);
    // The bar steps holder by holder while the flags are written, from 1 to the number of holders
    // plus one.
    QList<int> steps;
    QObject::connect(w.progressBar(), &QProgressBar::valueChanged, &w, [&](int value) {
        EXPECT_TRUE(w.progressBar()->isVisible()) << value;
        steps << value;
    });
    press(w, "XPButton8");
    EXPECT_EQ(steps, QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(w.progressBar()->maximum(), 4);
    EXPECT_EQ(
        firm.value(QStringLiteral("select group_concat(deuda) from (select deuda from clientes order by "
                                  "autoinscrip)"))
            .toString(),
        QStringLiteral("0,-1,0"));
    data::Recordset& listed = firm.env->rsCommand1();
    EXPECT_EQ(column(listed, "apellido"), QStringList{QStringLiteral("Benitez")});
    EXPECT_FALSE(w.progressBar()->isVisible());
    EXPECT_EQ(w.lastProgress(), 4);
    EXPECT_TRUE(report::Reports::openPreview(QStringLiteral("DataReport2")));

    // The debtor ledger sets the debtors' flags the same way.
    firm.exec(
        QStringLiteral("insert into deudaclientes (apellido, autocliente) values ('Uno', '1'), ('Dos', '1'), "
                       "('Tres', '2')"));
    app::context().CCDeudorDesdePrincipal = 1;
    LedgerWindow d(Ledger::Debtor);
    click(d, "XPButton8");
    EXPECT_EQ(column(firm.env->rsdeudores(), "apellido"), QStringList{QStringLiteral("Tres")});

    // A failure prints nothing and says so.
    report::Reports::reset();
    host::MessageBoxes::clearShown();
    firm.exec(QStringLiteral(
        "create trigger refuse before update on clientes begin select raise(abort, 'no'); end"));
    click(w, "XPButton8");
    EXPECT_FALSE(report::Reports::openPreview(QStringLiteral("DataReport2")));
    ASSERT_FALSE(host::MessageBoxes::shown().isEmpty());
    EXPECT_TRUE(shownmessages::last().text.startsWith(
        QStringLiteral("No se pudo actualizar la deuda de los clientes; el listado no se imprime.")));
    EXPECT_EQ(firm.value(QStringLiteral("select deuda from clientes where apellido = 'Benitez'")).toInt(),
              -1);
    EXPECT_FALSE(w.progressBar()->isVisible());
}

// A firm of some hundreds of clients: the bar moves on in steps of a few holders, all inside the one
// transaction, so a failure on a late holder leaves every flag as it was.
TEST(DebtFlags, TheBarStepsThroughALargerFirmInOneTransaction) {
    Firm firm;
    constexpr int kClients = 250;
    for (int c = 1; c <= kClients; ++c)
        firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, deuda) values (?, ?, -1)"),
                  {QString::number(c), QStringLiteral("Cliente %1").arg(c)});
    for (int c = 2; c <= kClients; c += 2)
        firm.debt("cuentacorr", QString::number(c), c, 100, kToday);
    app::context().CuentaCorrDesdePrincipal = 1;
    LedgerWindow w(Ledger::Client);
    showAndWait(w);
    QList<int> steps;
    QObject::connect(w.progressBar(), &QProgressBar::valueChanged, &w, [&](int value) { steps << value; });
    press(w, "XPButton8");
    ASSERT_GE(steps.size(), 50) << "the bar steps many times, not from the start to the end";
    EXPECT_EQ(steps.front(), 1);
    EXPECT_EQ(steps.back(), kClients + 1);
    for (qsizetype i = 1; i < steps.size(); ++i)
        EXPECT_LT(steps[i - 1], steps[i]) << i;
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from clientes where deuda = -1")), kClients / 2);
    EXPECT_EQ(firm.env->rsCommand1().recordCount(), kClients / 2);

    // A holder late in the list that cannot be written: nothing written, earlier steps included.
    firm.exec(QStringLiteral("update clientes set deuda = -1"));
    firm.exec(QStringLiteral("create trigger refuse before update on clientes when new.autoinscrip = 240 "
                             "begin select raise(abort, 'no'); end"));
    steps.clear();
    host::MessageBoxes::clearShown();
    press(w, "XPButton8");
    EXPECT_GE(steps.size(), 40) << "the steps before the failure were shown";
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from clientes where deuda = -1")), kClients);
    EXPECT_FALSE(w.progressBar()->isVisible());
}

// A print's preview takes the user away from the ledger for a moment; closed with its "Cerrar",
// it leaves the ledger where the user had dragged it by its title bar, under the pointer, instead
// of putting it back in the middle of the screen.
TEST(ClientLedger, APreviewLeavesTheWindowWhereTheUserPutIt) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 100, kToday);
    auto w = clientLedger(QStringLiteral("7"));
    showAndWait(*w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isActiveWindow(); }));
    const QPoint centred = w->pos();
    auto* titleBar = find<QWidget>(*w, "SkinTitleBar1");
    QTest::mousePress(titleBar, Qt::LeftButton, {}, QPoint(200, 12));
    QTest::mouseMove(titleBar, QPoint(240, 42));
    QTest::mouseRelease(titleBar, Qt::LeftButton, {}, QPoint(240, 42));
    const QPoint dragged = centred + QPoint(40, 30);
    ASSERT_EQ(w->pos(), dragged);

    press(*w, "XPButton6");
    report::ReportPreview* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (preview = qobject_cast<report::ReportPreview*>(QApplication::activeWindow())); }));
    auto* close = preview->findChild<QAbstractButton*>(QStringLiteral("closeButton"));
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_FALSE(preview->isVisible());
    // The window manager gives the ledger the keyboard back; the offscreen platform has none.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isActiveWindow(); }));
    EXPECT_EQ(w->pos(), dragged);
}

TEST(DebtorLedger, ShownAgainKeepsItsSize) {
    Firm firm;
    app::context().CCDeudorDesdePrincipal = 1;
    LedgerWindow w(Ledger::Debtor);
    app::testing::showSettled(w);
    const QSize first = w.size();
    for (int i = 0; i < 2; ++i) {
        w.hide();
        app::testing::showSettled(w);
        EXPECT_EQ(w.size(), first) << "showing " << i + 2;
    }
    app::context().CCDeudorDesdePrincipal = 0;
}

TEST(DebtorLedger, NumbersComeFromTheDatabase) {
    Firm firm;
    app::context().CCDeudorDesdePrincipal = 1;
    {
        LedgerWindow before(Ledger::Debtor);
        EXPECT_FALSE(find<widgets::XpLabel>(before, "Label5")->isVisibleTo(&before))
            << "no debtor picked yet";
        EXPECT_EQ(before.ledgerRows().recordCount(), 0);
    }
    app::context().CCDeudorDesdePrincipal = 0;
    app::context().DeudorActual = 4;
    app::context().UltimaEmision = 20;
    LedgerWindow w(Ledger::Debtor);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Cuenta Corriente de Deudores"));
    EXPECT_EQ(find<widgets::XpLabel>(w, "Label5")->text(), QStringLiteral("4"));
    setDetailAndAmount(w, QStringLiteral("Cuota"), QStringLiteral("50"));
    click(w, "XPButton1");
    click(w, "XPButton1");
    EXPECT_EQ(column(w.ledgerRows(), "inscrip"), QStringList({"4", "4"}));
    const QStringList receipts = column(w.ledgerRows(), "emision");
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_EQ(receipts[1].toInt(), receipts[0].toInt() + 1);
    EXPECT_EQ(app::context().UltimaEmision, 22) << "advanced, the number stored nowhere";
    EXPECT_EQ(firm.value(QStringLiteral("select Registro from registro")).toInt(), 0);
}

// A debtor debt next to a receipt at the last number: numbered after the others, and the
// program-wide counter, already at the last number, stays there instead of wrapping.
TEST(DebtorLedger, AReceiptAtTheLastNumberLetsNewDebtsIn) {
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    Firm firm;
    firm.debt("deudacuentacorriente", QStringLiteral("4"), 1, 10, kToday);
    firm.debt("deudacuentacorriente", QStringLiteral("4"), kLast, 10, kToday);
    app::context().CCDeudorDesdePrincipal = 0;
    app::context().DeudorActual = 4;
    app::context().UltimaEmision = kLast;
    LedgerWindow w(Ledger::Debtor);
    host::MessageBoxes::clearShown();
    setDetailAndAmount(w, QStringLiteral("Cuota"), QStringLiteral("50"));
    click(w, "XPButton1");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << shownmessages::at(0).text.toStdString();
    EXPECT_EQ(firm.count(QStringLiteral("select emision from deudacuentacorriente where detalle = 'Cuota'")),
              2);
    EXPECT_EQ(app::context().UltimaEmision, kLast);
    app::context().UltimaEmision = 0;
}

TEST(PartialPayments, BalanceRecordDeleteAndPrint) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("5"), 1, 1000, QDate(2026, 1, 5));
    firm.debt("cuentacorr", QStringLiteral("5"), 2, 300, QDate(2026, 2, 5));
    firm.debt("cuentacorr", QStringLiteral("5"), 3, 300, QDate(2026, 2, 5), "P", QDate(2026, 2, 8));
    // The debtor numbered 5 has a debt with receipt 2 as well.
    firm.debt("deudacuentacorriente", QStringLiteral("5"), 2, 700, QDate(2026, 2, 5));
    firm.exec(
        QStringLiteral("insert into pagosparcial (inscrip, anno, monto, emision, Estado, libro, fechapago) "
                       "values ('5', 2026, 100, 2, 'P', 'D', '2026-02-01'), ('5', 2026, 30, 3, 'P', 'C', "
                       "'2026-02-07')"));
    app::context().ClienteActual = QStringLiteral("5");
    app::context().DeudorActual = 5;
    PartialPayments w(Ledger::Client);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pagos Parciales"));
    auto* owed = find<qkxp::XPText>(w, "XPText1");
    auto* paid = find<qkxp::XPText>(w, "XPText2");
    auto* grid = find<widgets::DataGrid>(w, "DataGrid1");
    EXPECT_EQ(grid->model()->rowCount(), 2);

    // At the opening no debt is picked: the panel shows none, until the user picks one.
    EXPECT_EQ(app::testing::highlightedRows(grid), 0);
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QString());
    EXPECT_EQ(owed->text(), QString());
    EXPECT_EQ(w.detailBox()->toPlainText(), QString());
    grid->clickRow(0);
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QStringLiteral("1.000,00"));
    EXPECT_EQ(owed->text(), QStringLiteral("1.000,00"));
    // The payment's detail starts as the debt's own.
    EXPECT_EQ(w.detailBox()->toPlainText(), QStringLiteral("Honorarios 1"));

    grid->clickRow(1);
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QStringLiteral("300,00"));
    EXPECT_EQ(owed->text(), QStringLiteral("300,00"))
        << "the debtor's payment on receipt 2 is not this debt's";
    EXPECT_EQ(w.detailBox()->toPlainText(), QStringLiteral("Honorarios 2"));

    const struct {
        QString typed;
        QString owed;
    } steps[] = {
        {QStringLiteral("100,50"), QStringLiteral("199,50")},
        {QString(), QStringLiteral("199,50")}, // an empty box is refused: nothing is recorded
        {QStringLiteral("99.5"), QStringLiteral("100,00")},
        {QStringLiteral("50"), QStringLiteral("50,00")},
    };
    find<widgets::DatePicker>(w, "DTPicker1")->setDate(QDate(2026, 3, 2));
    for (const auto& s : steps) {
        // Each payment comes with the debt's detail and an empty amount: both are typed over.
        EXPECT_EQ(paid->text(), QString()) << s.typed.toStdString();
        w.detailBox()->setPlainText(QStringLiteral("Pago en efectivo"));
        paid->setText(s.typed);
        click(w, "XPButton12");
        EXPECT_EQ(owed->text(), s.owed) << s.typed.toStdString();
    }
    EXPECT_EQ(
        firm.count(QStringLiteral("select count(*) from pagosparcial where libro = 'C' and emision = 2 and "
                                  "detalle = 'Pago en efectivo' and fecha = '2026-03-02' and fechapago = "
                                  "'2026-03-10' and Estado = 'P'")),
        3);
    EXPECT_EQ(firm.value(QStringLiteral("select Estado from cuentacorr where emision = 2")).toString(),
              QStringLiteral("I"));

    // Not a number: refused, nothing stored.
    host::MessageBoxes::clearShown();
    paid->setText(QStringLiteral("cien"));
    click(w, "XPButton12");
    EXPECT_EQ(
        TestFirm::shownTexts(),
        QStringList{QStringLiteral("Monto Pagado: «cien» no es un monto: escríbalo con cifras, el punto "
                                   "de los miles y la coma decimal, por ejemplo 1.234,50.")});
    EXPECT_EQ(
        firm.count(QStringLiteral("select count(*) from pagosparcial where libro = 'C' and emision = 2")), 3);

    // Deleting: nothing picked deletes nothing; a picked payment goes after Yes.
    host::MessageBoxes::clearShown();
    click(w, "XPButton1");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Debe seleccionar el pago parcial que desea eliminar")});
    auto* payments = find<widgets::DataGrid>(w, "DataGrid2");
    EXPECT_EQ(payments->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Año"));
    EXPECT_EQ(payments->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Fecha de Pago"));
    payments->clickRow(2); // the payment of 50
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click(w, "XPButton1");
    EXPECT_EQ(owed->text(), QStringLiteral("50,00"));
    payments->clickRow(2);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton1");
    EXPECT_EQ(
        TestFirm::shownTexts(),
        QStringList{QStringLiteral("Esta por eliminar el pago parcial de 50,00 del 02/03/2026 ¿Continua?")});
    EXPECT_EQ(owed->text(), QStringLiteral("100,00"));

    // Prints: the selected debt, then every payment of the client (a paid debt's too).
    click(w, "XPButton2");
    auto* heading = report::Reports::layout(QStringLiteral("DataReport5"))
                        ->control(QStringLiteral("ReportHeader"), QStringLiteral("Etiqueta5"));
    EXPECT_EQ(heading->caption, QStringLiteral("Informe realizado sobre un trabajo impago"));
    EXPECT_EQ(report::Reports::rowsFor(*report::Reports::layout(QStringLiteral("DataReport5")))->rowCount(),
              2);
    click(w, "XPButton4");
    EXPECT_EQ(heading->caption,
              QStringLiteral("Informe realizado sobre todos los pagos parciales del cliente"));
    EXPECT_EQ(report::Reports::rowsFor(*report::Reports::layout(QStringLiteral("DataReport5")))->rowCount(),
              3);
}

// The user's way through "Pagos Parciales": no debt looks picked until one is clicked; amounts are
// typed and shown back in es-AR form; a payment is deleted only once clicked.
TEST(PartialPayments, PickTypeAndDeleteAsTheUserDoes) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("5"), 1, 1000, QDate(2026, 1, 5));
    firm.debt("cuentacorr", QStringLiteral("5"), 2, 1500, QDate(2026, 2, 5));
    app::context().ClienteActual = QStringLiteral("5");
    PartialPayments w(Ledger::Client);
    showAndWait(w);
    auto* debts = find<widgets::DataGrid>(w, "DataGrid1");
    auto* payments = find<widgets::DataGrid>(w, "DataGrid2");
    auto* owed = find<qkxp::XPText>(w, "XPText1");
    EXPECT_EQ(debts->model()->rowCount(), 2);
    // No debt looks picked, and a payment goes to none, until the user picks one.
    EXPECT_EQ(highlightedRows(debts), 0);
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QString());
    typeOver(typingLine(w, "XPText2"), QStringLiteral("10"));
    press(w, "XPButton12");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Debe haber seleccionado un trabajo impago")});
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from pagosparcial")), 0);
    // The amount was typed for no debt: the pick asks, and the debt comes with its boxes empty.
    host::MessageBoxes::scriptAnswers({host::vbOK});
    clickRow(debts, 0);
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText2")->text(), QString());
    EXPECT_EQ(highlightedRows(debts), 1);
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QStringLiteral("1.000,00"));
    host::MessageBoxes::clearShown();
    typeOver(typingLine(w, "XPText2"), QStringLiteral("10"));
    press(w, "XPButton12");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList());
    EXPECT_EQ(owed->text(), QStringLiteral("990,00"));
    EXPECT_EQ(
        firm.count(QStringLiteral("select count(*) from pagosparcial where emision = 1 and monto = 10")), 1);

    clickRow(debts, 1);
    EXPECT_EQ(highlightedRows(debts), 1);
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QStringLiteral("1.500,00"));
    EXPECT_EQ(owed->text(), QStringLiteral("1.500,00"));
    const std::pair<const char*, const char*> typed[] = {
        {"1.000", "500,00"}, {"250,5", "249,50"}, {"0.25", "249,25"}};
    for (const auto& [amount, left] : typed) {
        host::MessageBoxes::clearShown();
        typeOver(typingLine(w, "XPText2"), QString::fromLatin1(amount));
        press(w, "XPButton12");
        EXPECT_EQ(TestFirm::shownTexts(), QStringList()) << amount;
        EXPECT_EQ(owed->text(), QString::fromLatin1(left)) << amount;
    }
    EXPECT_EQ(payments->model()->rowCount(), 3);
    EXPECT_EQ(highlightedRows(payments), 0) << "no payment looks picked after recording";
    host::MessageBoxes::clearShown();
    typeOver(typingLine(w, "XPText2"), QStringLiteral("-inf"));
    press(w, "XPButton12");
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Monto Pagado: «-inf»")));
    EXPECT_EQ(payments->model()->rowCount(), 3);

    host::MessageBoxes::clearShown();
    press(w, "XPButton1");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Debe seleccionar el pago parcial que desea eliminar")});
    clickRow(payments, 0);
    EXPECT_EQ(highlightedRows(payments), 1);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    press(w, "XPButton1");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{
                  QStringLiteral("Esta por eliminar el pago parcial de 1.000,00 del 10/03/2026 ¿Continua?")});
    EXPECT_EQ(owed->text(), QStringLiteral("1.249,25"));
    EXPECT_DOUBLE_EQ(
        firm.value(QStringLiteral("select total(monto) from pagosparcial where emision = 2")).toDouble(),
        250.75);
}

// A debt is never paid past its amount, in either ledger: on a debt of 1.500,50 with 500,25 paid, a
// payment of 5.000 (or a cent past what is owed) is refused with what is still owed, and stays in
// its box; the payment of what is owed settles the debt, which is marked paid and leaves the list.
TEST(PartialPayments, APaymentPastItsDebtIsRefusedAndTheLastOneSettlesIt) {
    for (const Ledger ledger : {Ledger::Client, Ledger::Debtor}) {
        SCOPED_TRACE(ledger == Ledger::Client ? "client ledger" : "debtor ledger");
        Firm firm;
        const char* table = app::accounts::ledgerInfo(ledger).table;
        firm.debt(table, QStringLiteral("5"), 1, 1500.50, QDate(2026, 1, 5));
        firm.debt(table, QStringLiteral("5"), 2, 300, QDate(2026, 2, 5));
        // A debt of an older file whose payments already cover it, still unpaid.
        firm.debt(table, QStringLiteral("5"), 3, 100, QDate(2026, 2, 6));
        firm.exec(QStringLiteral("insert into pagosparcial (inscrip, anno, monto, emision, Estado, libro) "
                                 "values ('5', 2026, 100, 3, 'P', ?)"),
                  {QLatin1String(app::accounts::ledgerInfo(ledger).paymentsBook)});
        app::context().ClienteActual = QStringLiteral("5");
        app::context().DeudorActual = 5;
        PartialPayments w(ledger);
        showAndWait(w);
        auto* debts = find<widgets::DataGrid>(w, "DataGrid1");
        auto* owed = find<qkxp::XPText>(w, "XPText1");
        clickRow(debts, 0);
        ASSERT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QStringLiteral("1.500,50"));

        const QString stateSql =
            QStringLiteral("select Estado from %1 where emision = 1").arg(QLatin1String(table));
        const QString paymentsSql = QStringLiteral("select count(*) from pagosparcial where emision = 1");
        const struct {
            const char* typed;
            const char* owed; // "Falta Pagar" afterwards
            const char* told; // the message, null when none
            int payments;
            const char* state;
        } steps[] = {
            {"500,25", "1.000,25", nullptr, 1, "I"},
            {"5.000", "1.000,25",
             "El pago de 5.000,00 es mayor que lo que falta pagar de la deuda «Honorarios 1» (recibo Nº 1, "
             "1.500,50): 1.000,25.\n\nCargue como mucho 1.000,25: con ese pago la deuda queda saldada y se "
             "la "
             "marca como pagada.",
             1, "I"},
            {"1.000,26", "1.000,25", "El pago de 1.000,26 es mayor", 1, "I"},
            // Settled, the debt leaves the list, and no other stands picked in its place.
            {"1.000,25", "",
             "Con este pago la deuda «Honorarios 1» (recibo Nº 1, 1.500,50) quedó saldada: se la marcó como "
             "pagada.",
             2, "P"},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.typed);
            host::MessageBoxes::clearShown();
            typeOver(typingLine(w, "XPText2"), QString::fromUtf8(step.typed));
            press(w, "XPButton12");
            if (step.told) {
                ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
                EXPECT_TRUE(shownmessages::at(0).text.startsWith(QString::fromUtf8(step.told)))
                    << qPrintable(shownmessages::at(0).text);
            } else {
                EXPECT_EQ(TestFirm::shownTexts(), QStringList());
            }
            if (step.state == std::string_view("I") && step.told) {
                EXPECT_EQ(find<qkxp::XPText>(w, "XPText2")->text(), QString::fromUtf8(step.typed))
                    << "a refused amount stays in its box, to be corrected";
            }
            EXPECT_EQ(owed->text(), QString::fromUtf8(step.owed));
            EXPECT_EQ(firm.count(paymentsSql), step.payments);
            EXPECT_EQ(firm.value(stateSql).toString(), QString::fromLatin1(step.state));
        }
        EXPECT_EQ(firm.value(
                      QStringLiteral("select fechapago from %1 where emision = 1").arg(QLatin1String(table))),
                  QVariant(QStringLiteral("2026-03-10")));
        EXPECT_EQ(debts->model()->rowCount(), 2) << "the settled debt left the list of unpaid debts";
        EXPECT_EQ(find<qkxp::XPText>(w, "XPText2")->text(), QString())
            << "the amount paid on the settled debt is not left for the debt picked next";

        // The debt that its payments already cover takes no more.
        clickRow(debts, 1);
        ASSERT_EQ(find<qkxp::XPText>(w, "XPText3")->text(), QStringLiteral("100,00"));
        host::MessageBoxes::clearShown();
        typeOver(typingLine(w, "XPText2"), QStringLiteral("1"));
        press(w, "XPButton12");
        EXPECT_EQ(TestFirm::shownTexts(),
                  QStringList{QStringLiteral(
                      "Los pagos parciales ya cubren la deuda «Honorarios 3» (recibo Nº 3, 100,00): no falta "
                      "pagar nada. Márquela como pagada con \"Pago de Cuota\" en la cuenta corriente.")});
        EXPECT_EQ(firm.count(QStringLiteral("select count(*) from pagosparcial where emision = 3")), 1);
    }
}

TEST(PartialPayments, DebtorWindowKeepsToTheDebtorLedger) {
    Firm firm;
    firm.debt("cuentacorr", QStringLiteral("5"), 2, 300, QDate(2026, 2, 5));
    firm.debt("deudacuentacorriente", QStringLiteral("5"), 2, 700, QDate(2026, 2, 5));
    app::context().ClienteActual = QStringLiteral("5");
    app::context().DeudorActual = 5;
    PartialPayments w(Ledger::Debtor);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pagos Parciales en Cuenta Corriente Deudor"));
    EXPECT_EQ(find<widgets::XpFrame>(w, "xpFrame1")->caption(),
              QStringLiteral("Pagos Parciales Realizados por el deudor"));
    find<widgets::DataGrid>(w, "DataGrid1")->clickRow(0);
    find<qkxp::XPText>(w, "XPText2")->setText(QStringLiteral("200"));
    click(w, "XPButton12");
    EXPECT_EQ(find<qkxp::XPText>(w, "XPText1")->text(), QStringLiteral("500,00"));
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from pagosparcial where libro = 'D'")), 1);
    EXPECT_EQ(app::accounts::paymentCount(*firm.env, Ledger::Client, QStringLiteral("5"), 2), 0);
    click(w, "XPButton4");
    auto* heading = report::Reports::layout(QStringLiteral("pagoparcialdeudor"))
                        ->control(QStringLiteral("ReportHeader"), QStringLiteral("Etiqueta5"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->caption,
              QStringLiteral("Informe realizado sobre todos los pagos parciales del cliente"));
}

namespace {

// The text a grid shows for a field of its rows, row by row.
QStringList shownColumn(widgets::DataGrid* grid, const char* field) {
    QStringList out;
    const int column = grid->recordset()->fieldNames().indexOf(QString::fromLatin1(field));
    EXPECT_GE(column, 0) << field;
    for (int row = 0; column >= 0 && row < grid->model()->rowCount(); ++row)
        out << grid->model()->index(row, column).data().toString();
    return out;
}

} // namespace

// The grids of the ledgers and of the partial payments show amounts as the firm writes them and
// as their reports print them: thousands point, two decimals.
TEST(AccountsGrids, AmountsShowAsTheFirmWritesThem) {
    Firm firm;
    app::context().CuentaCorrDesdePrincipal = 0;
    app::context().CCDeudorDesdePrincipal = 0;
    app::context().ClienteActual = QStringLiteral("5");
    app::context().DeudorActual = 5;
    const struct {
        Ledger ledger;
        const char* typed;
        const char* shown;
    } debts[] = {{Ledger::Client, "1500,5", "1.500,50"},
                 {Ledger::Client, "0,3", "0,30"},
                 {Ledger::Debtor, "1.234.567,8", "1.234.567,80"},
                 {Ledger::Debtor, "2000", "2.000,00"}};
    for (const auto& d : debts) {
        SCOPED_TRACE(d.typed);
        LedgerWindow w(d.ledger);
        showAndWait(w);
        typeOver(w.detailBox(), QStringLiteral("Honorarios"));
        typeOver(typingLine(w, "XPText3"), QString::fromLatin1(d.typed));
        press(w, "XPButton1");
        ASSERT_EQ(TestFirm::shownTexts(), QStringList());
        const QStringList shown = shownColumn(find<widgets::DataGrid>(w, "DataGrid1"), "monto");
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.last(), QString::fromLatin1(d.shown)) << "the new debt, last of the unpaid";
    }

    // The client's debts to pay in part, and a payment typed in.
    PartialPayments w(Ledger::Client);
    showAndWait(w);
    EXPECT_EQ(shownColumn(find<widgets::DataGrid>(w, "DataGrid1"), "monto"),
              QStringList({"1.500,50", "0,30"}));
    clickRow(find<widgets::DataGrid>(w, "DataGrid1"), 0);
    typeOver(typingLine(w, "XPText2"), QStringLiteral("1000,25"));
    press(w, "XPButton12");
    ASSERT_EQ(TestFirm::shownTexts(), QStringList());
    EXPECT_EQ(shownColumn(find<widgets::DataGrid>(w, "DataGrid2"), "monto"), QStringList{"1.000,25"});
}

TEST(AccountsModule, LedgersAndPaymentsOpenThroughTheRegistry) {
    Firm firm;
    app::Modules::clear();
    app::registerAccounts();
    firm.debt("cuentacorr", QStringLiteral("7"), 1, 100, kToday);
    QWidget opener;
    opener.show();
    app::context().CuentaCorrDesdePrincipal = 0;
    app::context().ClienteActual = QStringLiteral("7");
    QWidget* ledger = app::Modules::open(QStringLiteral("Form3"), &opener);
    ASSERT_TRUE(ledger);
    EXPECT_FALSE(opener.isVisible());
    emit find<qkxp::XPButton>(*ledger, "XPButton15")->Click();
    QWidget* payments = app::Modules::openWindow(QStringLiteral("Form9"));
    ASSERT_TRUE(payments);
    EXPECT_TRUE(payments->isVisible());
    EXPECT_FALSE(ledger->isVisible());
    emit find<qkxp::XPButton>(*payments, "XPButton9")->Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(app::Modules::openWindow(QStringLiteral("Form9")));
    EXPECT_TRUE(ledger->isVisible());
    emit find<qkxp::XPButton>(*ledger, "XPButton9")->Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(app::Modules::openWindow(QStringLiteral("Form3")));
    EXPECT_TRUE(opener.isVisible());
    for (const char* name : {"Form11", "Form12"})
        EXPECT_TRUE(app::Modules::hasWindow(QString::fromLatin1(name)));
    app::Modules::clear();
}

namespace {

// Another copy of the program on the same data folder: it opens a client's ledger and loads count
// debts of the same sum with the user's clicks, each with a detail of its own (the same debt keyed
// again is asked about). Exit status 0 when every debt was loaded without a message.
int loadDebtsAsAnotherCopy(const QString& database, const QString& client, int count) {
    data::DataEnvironment env;
    if (!env.open(database).ok()) return 2;
    data::DataEnvironment::setCurrent(&env);
    host::MessageBoxes::setScripted(true);
    app::context().CuentaCorrDesdePrincipal = 0;
    app::context().ClienteActual = client;
    int status = 0;
    {
        LedgerWindow w(Ledger::Client);
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) return 3;
        w.detailBox()->setFocus();
        QTest::keyClicks(w.detailBox(), QStringLiteral("Cuota"));
        auto* amount = w.findChild<qkxp::XPText*>(QStringLiteral("XPText3"));
        auto* load = w.findChild<qkxp::XPButton*>(QStringLiteral("XPButton1"));
        if (!amount || !load) return 4;
        amount->innerEdit()->setFocus();
        QTest::keyClicks(amount->innerEdit(), QStringLiteral("1.500"));
        if (!app::testing::waitForCommonStart()) return 6;
        for (int i = 0; i < count; ++i) {
            QTest::keyClicks(w.detailBox(), QString::number(i % 10));
            QTest::mouseClick(load, Qt::LeftButton, {}, load->rect().center());
        }
        if (!host::MessageBoxes::shown().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(shownmessages::at(0).text));
            status = 5;
        }
    }
    data::DataEnvironment::setCurrent(nullptr);
    return status;
}

} // namespace

// Two copies of the program loading debts at once on one data folder: every receipt number is taken
// from the file inside the write that stores it, so no two debts share one.
TEST(ReceiptCounter, TwoCopiesLoadingDebtsAtOnceNeverShareANumber) {
    Firm firm;
    firm.exec(QStringLiteral("update registro set Registro = 10"));
    constexpr int kEach = 40;
    const QString database = firm.dir.filePath(QStringLiteral("quarnel.db"));
    const std::vector<int> statuses = app::testing::runCopiesAtOnce(
        {{QStringLiteral("--load-debts"), database, QStringLiteral("7"), QString::number(kEach)},
         {QStringLiteral("--load-debts"), database, QStringLiteral("8"), QString::number(kEach)}});
    EXPECT_EQ(statuses, std::vector<int>({0, 0}));
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr")), 2 * kEach);
    EXPECT_EQ(firm.count(QStringLiteral("select count(distinct emision) from cuentacorr")), 2 * kEach);
    EXPECT_EQ(firm.count(QStringLiteral("select min(emision) from cuentacorr")), 11);
    EXPECT_EQ(firm.count(QStringLiteral("select count(*) from cuentacorr where monto = 1500")), 2 * kEach);
}

int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], "--load-debts") == 0) {
        QApplication application(argc, argv);
        return loadDebtsAsAnotherCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                      QByteArray(argv[4]).toInt());
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
