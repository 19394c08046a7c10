/*
 * Drives the purchases window through its buttons, boxes and grid, then checks three things
 * against each other: the rows in gastos, the open recordset behind the grid, and the messages
 * shown. The tests build a Firm before the window, because the window's constructor lists the day
 * and sets its date pickers only when a data environment is current. The clock, the reports, the
 * shown messages and the scripted answers live outside the window, so a test clears old messages
 * before it counts new ones and scripts an answer before the click that may ask for it.
 */
#include "../../testsupport/TestFirm.h"
#include "../../testsupport/UserHand.h"

#include "XPButton.h"
#include "XPText.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "purchases/PurchasesWindow.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QTest>

namespace app {
// The window's header does not declare this function, so its namespace and parameters must match
// the definition in PurchasesWindow.cpp; a mismatch appears only at link time.
void registerPurchases();
}

using app::purchases::PurchasesWindow;
using app::testing::clickRow;
using app::testing::highlightedRows;
using app::testing::press;
using app::testing::TestFirm;
using app::testing::typeOver;

namespace {

// A date early in January lets an invoice of a few days before fall in the previous year, which
// tells the year of entry (2026) apart from the year of the purchase date (2025).
const QDate kToday(2026, 1, 3);

// The database of a test with the clock fixed at kToday. It must be constructed before the window,
// which reads the clock for its first list.
struct Firm : TestFirm {
    Firm() {
        host::Clock::set(QDateTime(kToday, QTime(9, 0)));
        // Reports are reset on entry and again on exit, so a layout or row source from one test
        // does not reach the next.
        report::Reports::reset();
    }
    ~Firm() { report::Reports::reset(); }
    // Inserts straight into the table, past the window's checks. Here anno follows the purchase
    // date, while the window stores the clock's year. The number compran is left to the database;
    // the lists sort by it, and the tests expect rows in the order they were inserted.
    void purchase(const QString& detail, double amount, const QDate& date) {
        exec(QStringLiteral("insert into gastos (anno, detalle, monto, fecha) values (?, ?, ?, ?)"),
             {date.year(), detail, amount, date});
    }
};

// A control that is missing records a failure but does not stop the test, so a caller that uses
// the null result at once will crash after the message.
template <typename T> T* find(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// Emits the signal without mouse or focus, so it also works on a window that was not shown. The
// connected handler has finished when this returns.
void click(QWidget& w, const char* button) {
    emit find<qkxp::XPButton>(w, button)->Click();
}

// Reads rows by index instead of stepping through them, so the current record stays where it was;
// the selection test relies on that when it reads the picked row afterwards.
QStringList details(data::Recordset& rs) {
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r)
        out << rs.valueAt(r, QStringLiteral("detalle")).toString();
    return out;
}

// Keys go to the line edit inside the box, the widget that takes the typing. The box is emptied
// first so that the new text does not join the old.
void typeInto(qkxp::XPText* box, const QString& text) {
    box->setText(QString());
    box->Focus();
    QTest::keyClicks(box->findChild<QLineEdit*>(), text);
}

} // namespace

// Amounts typed key by key as an Argentine user writes them: stored as meant, or refused with a
// message whose example the box takes.
TEST(Purchases, AmountsAreReadAsTheUserWritesThem) {
    Firm firm;
    PurchasesWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* amount = find<qkxp::XPText>(w, "XPText3");
    // Typed once for the whole test: storing a purchase rewrites the amount box but leaves the
    // detail box alone.
    typeOver(find<qkxp::XPText>(w, "XPText2")->innerEdit(), QStringLiteral("Resmas"));
    // A point before three final digits groups thousands, so "1.500" is 1500, while "1500.5" has
    // one digit after it and reads as 1500.5. The third and fourth entries store the same sum, and
    // both are expected to go in without a question.
    const std::pair<const char*, double> accepted[] = {
        {"1.500", 1500}, {"1.234,50", 1234.5}, {"1500,5", 1500.5}, {"1500.5", 1500.5}, {"12.500", 12500}};
    for (const auto& [typed, stored] : accepted) {
        host::MessageBoxes::clearShown();
        typeOver(amount->innerEdit(), QString::fromLatin1(typed));
        EXPECT_EQ(amount->text(), QString::fromLatin1(typed)) << "no key is changed";
        press(w, "XPButton1");
        EXPECT_EQ(TestFirm::shownTexts(), QStringList()) << typed;
        EXPECT_DOUBLE_EQ(
            firm.value(QStringLiteral("select monto from gastos order by compran desc limit 1")).toDouble(),
            stored)
            << typed;
    }
    // "1,500" is refused although "1.500" is taken: a comma before three digits could be meant
    // either way. "NaN" and "inf" are words that ordinary number parsing accepts, so they need
    // refusing on their own account.
    for (const char* typed : {"1,500", "NaN", "inf", "-inf", "1,8E+308", "cinco"}) {
        host::MessageBoxes::clearShown();
        typeOver(amount->innerEdit(), QString::fromLatin1(typed));
        press(w, "XPButton1");
        // Stops here if there is no message, since the checks below read message 0.
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << typed;
        EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Monto de la Compra: «") +
                                                         QString::fromLatin1(typed)))
            << qPrintable(shownmessages::at(0).text);
        EXPECT_EQ(shownmessages::at(0).title, QStringLiteral("   Informe del Sistema"));
    }
    // Five accepted amounts made five rows and the refused ones added none. The amount is read
    // before addNew, so a refusal leaves no edit open either.
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos")).toInt(), 5);
    EXPECT_FALSE(w.purchases().isEditing());
}

// A purchase typed in shows its amount in the grid as the firm writes a sum and as the report
// prints it: thousands point, two decimals; so does the amount box once the purchase is stored.
TEST(Purchases, TheGridShowsAmountsAsTheFirmWritesThem) {
    Firm firm;
    PurchasesWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        const char* detail;
        const char* typed;
        const char* shown;
    } purchases[] = {{"Resmas", "1500,5", "1.500,50"},
                     {"Toner", "12.345.678,9", "12.345.678,90"},
                     {"Sellos", "0,3", "0,30"},
                     {"Cafe", "5", "5,00"}};
    for (const auto& p : purchases) {
        typeOver(find<qkxp::XPText>(w, "XPText2")->innerEdit(), QString::fromLatin1(p.detail));
        typeOver(find<qkxp::XPText>(w, "XPText3")->innerEdit(), QString::fromLatin1(p.typed));
        press(w, "XPButton1");
        // The box no longer holds the keys typed: after a successful store the window writes the
        // sum back formatted, so "0,3" becomes "0,30".
        EXPECT_EQ(find<qkxp::XPText>(w, "XPText3")->text().toStdString(), p.shown);
    }
    auto* grid = find<widgets::DataGrid>(w, "DataGrid1");
    // The field's position in the recordset serves as the grid's column number, so this holds only
    // while the grid shows the fields in that order. A missing field gives -1, caught by the
    // assertions below.
    const int detail = grid->recordset()->fieldNames().indexOf(QStringLiteral("detalle"));
    const int monto = grid->recordset()->fieldNames().indexOf(QStringLiteral("monto"));
    ASSERT_GE(detail, 0);
    ASSERT_GE(monto, 0);
    // Keyed by detail so that row order does not matter; the details in the table above must
    // therefore differ. A row absent from the grid yields an empty string and fails the
    // comparison.
    QMap<QString, QString> shown;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        shown[grid->model()->index(row, detail).data().toString()] =
            grid->model()->index(row, monto).data().toString();
    for (const auto& p : purchases)
        EXPECT_EQ(shown.value(QString::fromLatin1(p.detail)), QString::fromLatin1(p.shown)) << p.typed;
}

// The grid highlights a purchase only when it is the one that delete and print act on.
TEST(Purchases, NoPurchaseLooksPickedUntilTheUserPicksOne) {
    Firm firm;
    firm.purchase(QStringLiteral("Cafe"), 5, kToday);
    firm.purchase(QStringLiteral("Resmas"), 10, kToday);
    PurchasesWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* grid = find<widgets::DataGrid>(w, "DataGrid1");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    // With two rows listed the window moves the recordset before the first one, which leaves no
    // current row to highlight.
    EXPECT_EQ(highlightedRows(grid), 0);
    // The Yes is ready in case the window wrongly asks: a delete without a pick would then go
    // through and be noticed.
    host::MessageBoxes::scriptAnswers({host::vbYes});
    press(w, "XPButton2");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
    EXPECT_EQ(highlightedRows(grid), 0);
    clickRow(grid, 1);
    EXPECT_EQ(grid->model()->rowCount(), 2) << "the pick shrank the list";
    EXPECT_EQ(highlightedRows(grid), 1);
    // Listing the day again drops the pick, even though the same rows come back.
    press(w, "XPButton5");
    EXPECT_EQ(highlightedRows(grid), 0);
}

// A user goes through "Compras" with the keyboard: the date typed, Tab, the detail, Tab, the
// amount. The detail goes to its box and the date stays as typed.
TEST(Purchases, TabbingThroughTheBoxesKeepsTheDateAsTyped) {
    Firm firm;
    PurchasesWindow w;
    w.show();
    // Qt reports a focus widget only for an active window, so the focus checks need activation and
    // not just exposure.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* date = find<widgets::DatePicker>(w, "DTPicker1");
    QWidget* detail = find<qkxp::XPText>(w, "XPText2")->innerEdit();
    QWidget* amount = find<qkxp::XPText>(w, "XPText3")->innerEdit();
    QTest::mouseClick(detail, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), detail);
    // Going back from the detail reaches the date, which proves the tab order in that direction
    // before the forward path is tried.
    QTest::keyClick(detail, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), date);
    QTest::keyClicks(date, QStringLiteral("30/12/2025"));
    QTest::keyClick(date, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), detail) << "Tab leaves the date for the detail";
    // The digits in the detail matter: had the focus stayed on the date, "2024" would have changed
    // it.
    QTest::keyClicks(detail, QStringLiteral("Resmas 2024"));
    QTest::keyClick(detail, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), amount);
    QTest::keyClicks(amount, QStringLiteral("1.500"));
    EXPECT_EQ(date->date(), QDate(2025, 12, 30)) << qPrintable(date->text());
    press(w, "XPButton1");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList());
    // One string checks all three columns: the date is stored in ISO order, and "1500.0" shows
    // that the amount is held as a real number.
    EXPECT_EQ(
        firm.value(QStringLiteral("select detalle || ' ' || fecha || ' ' || monto from gastos")).toString(),
        QStringLiteral("Resmas 2024 2025-12-30 1500.0"));
}

// The year column takes the clock's year, not that of the invoice: a purchase dated 30/12/2025 and
// entered on 03/01/2026 gets anno 2026.
TEST(Purchases, RecordsWhatIsTypedWithTheYearOfEntry) {
    Firm firm;
    firm.purchase(QStringLiteral("Resmas"), 10, kToday);
    firm.purchase(QStringLiteral("Ayer"), 10, kToday.addDays(-1));
    PurchasesWindow w;
    EXPECT_EQ(details(w.purchases()), QStringList{QStringLiteral("Resmas")});
    EXPECT_EQ(find<widgets::DataGrid>(w, "DataGrid1")->recordset(), &w.purchases());

    auto* detail = find<qkxp::XPText>(w, "XPText2");
    auto* amount = find<qkxp::XPText>(w, "XPText3");
    // The whole detail, however long: nothing typed is cut.
    typeInto(detail, QStringLiteral("Toner para impresora laser"));
    EXPECT_EQ(detail->text(), QStringLiteral("Toner para impresora laser"));
    typeInto(amount, QStringLiteral("1234,5"));
    EXPECT_EQ(amount->text(), QStringLiteral("1234,5")) << "the keys as typed";
    find<widgets::DatePicker>(w, "DTPicker1")->setDate(QDate(2025, 12, 30)); // last year's invoice
    // Read just before the click, because the counter belongs to the whole program and only its
    // increase can be tested.
    const qint64 counter = app::context().UltimaEmision;
    click(w, "XPButton1");
    EXPECT_EQ(app::context().UltimaEmision, counter + 1);
    // The row was added to the day's open recordset and the list was not queried again, so the
    // date filter has not yet dropped it.
    EXPECT_EQ(details(w.purchases()),
              QStringList({QStringLiteral("Resmas"), QStringLiteral("Toner para impresora laser")}))
        << "the new purchase shows although it is not today's";
    EXPECT_EQ(
        firm.value(QStringLiteral("select anno from gastos where detalle = 'Toner para impresora laser'"))
            .toInt(),
        2026);
    EXPECT_DOUBLE_EQ(
        firm.value(QStringLiteral("select monto from gastos where detalle = 'Toner para impresora laser'"))
            .toDouble(),
        1234.5);
    // The fresh query matches only today's date, and the December purchase leaves the list.
    click(w, "XPButton5");
    EXPECT_EQ(details(w.purchases()), QStringList{QStringLiteral("Resmas")});

    // Empty boxes and amounts that are no number write nothing.
    const struct {
        QString detail, amount, message, title;
    } refusals[] = {
        {QString(), QStringLiteral("5"), QStringLiteral("Los campos detalle y monto no pueden estar vacios"),
         QStringLiteral("   Informe del sistema")},
        {QStringLiteral("Sellos"), QString(),
         QStringLiteral("Los campos detalle y monto no pueden estar vacios"),
         QStringLiteral("   Informe del sistema")},
        {QStringLiteral("Sellos"), QStringLiteral("cinco"),
         QStringLiteral("Monto de la Compra: «cinco» no es un monto: escríbalo con cifras, el punto de los "
                        "miles y la coma decimal, por ejemplo 1.234,50."),
         QStringLiteral("   Informe del Sistema")},
    };
    for (const auto& r : refusals) {
        host::MessageBoxes::clearShown();
        detail->setText(r.detail);
        amount->setText(r.amount);
        click(w, "XPButton1");
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_EQ(shownmessages::at(0).text, r.message);
        EXPECT_EQ(shownmessages::at(0).title, r.title);
    }
    // Two purchases put in at the start plus the one stored above; the three refusals added
    // nothing.
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos")).toInt(), 3);

    // A store the database refuses: the message, no row left pending, the list as it was.
    firm.exec(
        QStringLiteral("create trigger refuse before insert on gastos begin select raise(abort, 'no'); end"));
    host::MessageBoxes::clearShown();
    // The detail box still holds "Sellos" from the last refusal, so this purchase passes the
    // window's own checks and fails only at the trigger.
    amount->setText(QStringLiteral("7"));
    click(w, "XPButton1");
    EXPECT_TRUE(TestFirm::shownTexts().contains(QStringLiteral("Controle los campos de la compra")));
    EXPECT_FALSE(w.purchases().isEditing());
    // Recording lists the day again before it adds, and the failed row is cancelled, so just
    // today's stored purchase remains.
    EXPECT_EQ(details(w.purchases()), QStringList{QStringLiteral("Resmas")});
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos")).toInt(), 3);
}

TEST(Purchases, SelectDeleteAndPeriods) {
    Firm firm;
    firm.purchase(QStringLiteral("Cafe"), 5, kToday);
    firm.purchase(QStringLiteral("Resmas"), 10, kToday);
    firm.purchase(QStringLiteral("Primero"), 1, QDate(2025, 12, 1));
    firm.purchase(QStringLiteral("Ultimo"), 1, QDate(2025, 12, 31));
    firm.purchase(QStringLiteral("Fuera"), 1, QDate(2025, 11, 30));
    PurchasesWindow w;

    // Several purchases listed and none picked: nothing goes.
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton2");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos")).toInt(), 5);

    // A picked purchase stands highlighted in the list as it was, which prints whole; No keeps it,
    // Yes deletes it and lists the day again.
    find<widgets::DataGrid>(w, "DataGrid1")->clickRow(1);
    EXPECT_EQ(details(w.purchases()), QStringList({QStringLiteral("Cafe"), QStringLiteral("Resmas")}));
    EXPECT_EQ(w.purchases().value(QStringLiteral("detalle")).toString(), QStringLiteral("Resmas"));
    click(w, "XPButton6");
    // The report takes the rows of the whole list, two here; picking one does not narrow it.
    EXPECT_EQ(report::Reports::rowsFor(*report::Reports::layout(QStringLiteral("DataReport3")))->rowCount(),
              2);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click(w, "XPButton2");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral(
                  "Esta por eliminar la compra «Resmas» del 03/01/2026 por 10,00 ¿Continua?")});
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos")).toInt(), 5);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton2");
    EXPECT_EQ(details(w.purchases()), QStringList{QStringLiteral("Cafe")});
    // After a delete nothing stands picked, not even the purchase left alone: it goes once clicked.
    EXPECT_EQ(app::testing::highlightedRows(find<widgets::DataGrid>(w, "DataGrid1")), 0);
    host::MessageBoxes::clearShown();
    click(w, "XPButton2");
    EXPECT_EQ(TestFirm::shownTexts(), QStringList{QStringLiteral("Debe seleccionar un registro")});
    find<widgets::DataGrid>(w, "DataGrid1")->clickRow(0);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click(w, "XPButton2");
    EXPECT_EQ(w.purchases().recordCount(), 0);
    // Of the five purchases both of today's are deleted, which leaves the three from November and
    // December.
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from gastos")).toInt(), 3);

    click(w, "XPButton10");
    // The window was not shown, so isVisible would be false whatever the panel's state;
    // isVisibleTo asks only about the panel within its window.
    EXPECT_TRUE(find<QWidget>(w, "xpFrame3")->isVisibleTo(&w));
    // Both ends of the period count: purchases of 1 and 31 December are found, and the one of 30
    // November stays out.
    find<widgets::DatePicker>(w, "DTPicker2")->setDate(QDate(2025, 12, 1));
    find<widgets::DatePicker>(w, "DTPicker3")->setDate(QDate(2025, 12, 31));
    click(w, "XPButton12");
    EXPECT_EQ(details(w.purchases()), QStringList({QStringLiteral("Primero"), QStringLiteral("Ultimo")}));
    click(w, "XPButton13");
    EXPECT_EQ(report::Reports::rowsFor(*report::Reports::layout(QStringLiteral("DataReport3")))->rowCount(),
              2);
    find<widgets::DatePicker>(w, "DTPicker2")->setDate(QDate(2026, 1, 1));
    click(w, "XPButton12");
    EXPECT_EQ(w.purchases().recordCount(), 0) << "an inverted period lists nothing";
    click(w, "XPButton14");
    EXPECT_FALSE(find<QWidget>(w, "xpFrame3")->isVisibleTo(&w));
}

TEST(Purchases, OpensThroughTheRegistryAndShowsTheOpenerAgain) {
    Firm firm;
    // Starts from an empty registry, so that Form4 can only come from the registration under test.
    app::Modules::clear();
    app::registerPurchases();
    QWidget opener;
    opener.show();
    QWidget* w = app::Modules::open(QStringLiteral("Form4"), &opener);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Compras"));
    EXPECT_FALSE(opener.isVisible());
    emit find<qkxp::XPButton>(*w, "XPButton9")->Click();
    // The window deletes itself on close, but Qt defers that to the event loop, which is not
    // running here. Sending the pending deletions by hand carries it out, and w must not be used
    // afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opener.isVisible());
    app::Modules::clear();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a living application object, so it is created before the tests run and outlasts
    // them. GoogleTest goes first and takes its own flags out of the arguments.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
