#include "../../testsupport/TestFirm.h"

#include "GradToolBar.h"
#include "XPButton.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "mainwindow/CaseSearch.h"
#include "mainwindow/MainWindow.h"
#include "report/Reports.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using app::CaseCriterion;
using app::testing::TestFirm;

#include <sqlite3.h>

namespace {

const QDate kStart(2025, 5, 2);

struct SearchFirm : TestFirm {
    SearchFirm() {
        host::Clock::set(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        exec("update DatosGim set NombGinmasio = 'Estudio Quarnel'");
        // title, court, number, start, client, withdrawn, finished
        const std::tuple<const char*, const char*, int, QDate, int, int, int> cases[] = {
            {"Pérez c/ O'Brien s/ daños", "Juzgado 1", 120, kStart, 7, -1, -1},
            {"PEREZ c/ Gómez s/ cobro", "Juzgado 10", 120, kStart.addDays(1), 8, 0, 0},
            {"Núñez: 50% de la herencia", "Juzgado O'Higgins", 77, kStart, 9, 0, 0},
            {"Sosa c/ 500 SA", "juzgado 1", 5, kStart.addDays(-3), 7, 0, -1},
        };
        for (const auto& [title, court, number, start, client, withdrawn, finished] : cases)
            exec("insert into expediente (descripcion, jusgado, numexpediente, fechainicio, carpetaid, "
                 "retirado, "
                 "terminado) values (?, ?, ?, ?, ?, ?, ?)",
                 {title, court, number, start, client, withdrawn, finished});
        window = std::make_unique<app::MainWindow>();
        search = window->caseSearch();
    }
    ~SearchFirm() {
        window.reset();
        app::Modules::clear();
        report::Reports::reset();
    }
    QStringList titles() {
        QStringList out;
        auto& rs = env->rsexpediente();
        for (int r = 0; r < rs.recordCount(); ++r)
            out << rs.valueAt(r, "descripcion").toString();
        return out;
    }
    template <typename T> T* find(const char* name) { return window->findChild<T*>(name); }

    std::unique_ptr<app::MainWindow> window;
    app::CaseSearch* search = nullptr;
};

// One key typed, letters beyond ASCII (ñ, á ...) with the key of their capital, as a keyboard sends them.
void typeLetter(QWidget* box, QChar letter) {
    if (letter.unicode() < 0x80)
        QTest::keyClick(box, letter.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key(letter.toUpper().unicode()), QString(letter),
                            letter.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
}

} // namespace

TEST(CaseSearch, EachCriterionFindsItsCasesWithQuotesAccentsAndWildcardsAsText) {
    SearchFirm firm;
    firm.window->toolbarClick(11); // "Busqueda"
    EXPECT_TRUE(firm.find<QWidget>("xpBarElement2")->isVisibleTo(firm.window.get()));
    struct Case {
        const char* control;
        QString text;
        QStringList titles;
    };
    const Case cases[] = {
        {"Text1", "120", {"Pérez c/ O'Brien s/ daños", "PEREZ c/ Gómez s/ cobro"}},
        {"Text1", "", {"Pérez c/ O'Brien s/ daños", "PEREZ c/ Gómez s/ cobro"}},    // empty: list kept
        {"Text1", "12a", {"Pérez c/ O'Brien s/ daños", "PEREZ c/ Gómez s/ cobro"}}, // not a number: kept
        {"Text1", "5", {"Sosa c/ 500 SA"}},
        // the whole court name, letter case aside: "Juzgado 1" never lists "Juzgado 10"
        {"DataCombo1", "Juzgado 1", {"Sosa c/ 500 SA", "Pérez c/ O'Brien s/ daños"}},
        {"DataCombo1", "Juzgado O'Higgins", {"Núñez: 50% de la herencia"}},
        // typed with or without accents, a title is found written either way
        {"Text3", "PÉREZ", {"Pérez c/ O'Brien s/ daños", "PEREZ c/ Gómez s/ cobro"}},
        {"Text3", "perez c/ go", {"PEREZ c/ Gómez s/ cobro"}},
        {"Text3", "nunez", {"Núñez: 50% de la herencia"}},
        // the whole court name as the firm's lists compare names: blanks inside aside
        {"DataCombo1", "JUZGADO  1", {"Sosa c/ 500 SA", "Pérez c/ O'Brien s/ daños"}},
        {"Text3", "o'brien", {"Pérez c/ O'Brien s/ daños"}},
        {"Text3", "50%", {"Núñez: 50% de la herencia"}},
        {"Text3", "_", {}},
        {"Text3", "ñ", {"Pérez c/ O'Brien s/ daños", "Núñez: 50% de la herencia"}},
        // A word's end: the space typed after a word that ends the title finds no title.
        {"Text3", "DAÑOS ", {}},
        {"Text3", "pérez c/ ", {"Pérez c/ O'Brien s/ daños", "PEREZ c/ Gómez s/ cobro"}},
        {"Text3", "500 sa", {"Sosa c/ 500 SA"}},
        {"Text3", "herencia ", {}},
    };
    for (const Case& c : cases) {
        if (auto* box = firm.find<widgets::TextBox>(c.control)) box->setText(c.text);
        if (auto* combo = firm.find<widgets::DataCombo>(c.control)) combo->setText(c.text);
        if (auto* memo = firm.find<widgets::MultiLineTextBox>(c.control)) memo->setText(c.text);
        EXPECT_EQ(firm.titles(), c.titles) << c.control << " " << qPrintable(c.text);
    }
    firm.find<widgets::DatePicker>("DTPicker1")->setValue(kStart);
    EXPECT_EQ(firm.titles(), QStringList({"Pérez c/ O'Brien s/ daños", "Núñez: 50% de la herencia"}));
    emit firm.find<qkxp::XPButton>("XPButton6")->Click(); // in progress, by court then return date
    EXPECT_EQ(firm.titles(), QStringList({"PEREZ c/ Gómez s/ cobro", "Núñez: 50% de la herencia"}));
    emit firm.find<qkxp::XPButton>("XPButton7")->Click();
    EXPECT_EQ(firm.titles().size(), 2);
    // The grid shows the list with its captions.
    auto* grid = firm.find<widgets::DataGrid>("DataGrid1");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Autos");
    EXPECT_EQ(grid->model()->headerData(5, Qt::Horizontal).toString(), "Juzgado");
    emit firm.find<qkxp::XPButton>("XPButton14")->Click(); // "Salir"
    EXPECT_FALSE(firm.find<QWidget>("xpBarElement2")->isVisibleTo(firm.window.get()));
}

// Typed a key at a time into the title box, every text on the way lists exactly the cases a plain
// like of every title lists, in the same order: words, word ends with the space after them, accents,
// ñ, '%', '_' and quotes.
TEST(CaseSearch, EachKeyTypedListsWhatAPlainLikeLists) {
    SearchFirm firm;
    firm.exec(
        "insert into expediente (descripcion, jusgado, fechainicio) values ('Gómez c/ Peña s/ daños y "
        "perjuicios', 'Juzgado 2', '2025-05-01'), ('GOMEZ c/ PEÑA s/ daños y perjuicios 2', 'Juzgado 2', "
        "'2025-05-02'), ('O''Brien c/ 100%_Sur s/ cobro de pesos', 'juzgado 1', '2025-04-30')");
    firm.window->toolbarClick(11);
    auto* box = firm.find<widgets::MultiLineTextBox>("Text3");
    ASSERT_NE(box, nullptr);
    const auto likeOf = [&](const QString& text) {
        const QString titles =
            firm.value(QStringLiteral("select group_concat(descripcion, '|') from (select descripcion from "
                                      "expediente where +descripcion like ? escape '\\' order by jusgado, "
                                      "fechainicio)"),
                       {app::containsPattern(text)})
                .toString();
        return titles.isEmpty() ? QStringList() : titles.split(QLatin1Char('|'));
    };
    for (const char* text : {"perjuicios 2", "daños y perjuicios ", "gómez c/ peña s/", "s/ daños ",
                             "o'brien c/ ", "100%_sur ", "pesos ", "ñ", "PEÑA S/ "}) {
        box->setText(QString());
        box->setFocus();
        const QString typed = QString::fromUtf8(text);
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            typeLetter(box, typed[n - 1]);
            ASSERT_EQ(box->text(), typed.left(n));
            EXPECT_EQ(firm.titles(), likeOf(typed.left(n))) << qPrintable(typed.left(n));
        }
    }
    box->setText(QStringLiteral("perjuicios "));
    EXPECT_EQ(firm.titles(), QStringList({"GOMEZ c/ PEÑA s/ daños y perjuicios 2"}));
}

// A case file another program writes while the program runs (a firm's script, the stock shell) is
// found by its title at the next key typed, not only after the next start.
TEST(CaseSearch, ACaseAnotherProgramWritesIsFoundByItsTitleAtOnce) {
    SearchFirm firm;
    firm.window->toolbarClick(11);
    auto* box = firm.find<widgets::MultiLineTextBox>("Text3");
    ASSERT_NE(box, nullptr);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(firm.env->Connection1().path().toUtf8().constData(), &other), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(other,
                     "INSERT INTO expediente (descripcion, jusgado, fechainicio) VALUES ('Ibáñez c/ Fisco s/ "
                     "amparo', 'Juzgado 2', '2025-05-01'); UPDATE expediente SET descripcion = 'Pérez c/ "
                     "Fisco s/ cobro' WHERE numexpediente = 77",
                     nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
    box->setText(QString());
    box->setFocus();
    for (const QChar letter : QStringLiteral("c/ fisco"))
        typeLetter(box, letter);
    EXPECT_EQ(firm.titles(), (QStringList{"Ibáñez c/ Fisco s/ amparo", "Pérez c/ Fisco s/ cobro"}));
    box->setText(QStringLiteral("herencia"));
    EXPECT_EQ(firm.titles(), QStringList{});
}

// The search panel's number, court and start-date boxes are criteria the user has not given yet:
// they open empty, not with the design's "0", "Juzgado" and today, and a box erased again searches
// nothing, the list staying as the last search left it.
TEST(CaseSearch, TheNumberAndCourtBoxesStartEmptyAndAnEmptyBoxSearchesNothing) {
    SearchFirm firm;
    firm.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(firm.window.get()));
    // The toolbar's "Busqueda", the eleventh button, clicked where it is drawn.
    auto* toolbar = firm.find<qktoolbar::GradToolBar>("GradToolBar1");
    ASSERT_TRUE(toolbar);
    QWidget* strip = toolbar->mainSurface();
    const QPoint busqueda(2 + toolbar->buttonsWidth() * 10 + toolbar->buttonsWidth() / 2,
                          toolbar->buttonsHeight() / 2);
    QTest::mouseMove(strip, busqueda); // the pointer comes over the button first
    QTest::mouseClick(strip, Qt::LeftButton, {}, busqueda);
    ASSERT_TRUE(firm.find<QWidget>("xpBarElement2")->isVisible());
    auto* number = firm.find<widgets::TextBox>("Text1");
    auto* court = firm.find<widgets::DataCombo>("DataCombo1");
    EXPECT_EQ(number->text(), QString());
    EXPECT_EQ(court->lineEdit()->text(), QString());
    EXPECT_EQ(firm.find<QLineEdit>("DTPicker1")->text(), QString());

    auto* started = firm.find<QLineEdit>("DTPicker1");
    const QStringList sosa{QStringLiteral("Sosa c/ 500 SA")},
        nunez{QStringLiteral("Núñez: 50% de la herencia")},
        startedOnTheSecond{QStringLiteral("Pérez c/ O'Brien s/ daños"),
                           QStringLiteral("Núñez: 50% de la herencia")};
    const struct {
        QLineEdit* box;
        QString typed;
        QStringList found;
    } steps[] = {
        {number, QStringLiteral("5"), sosa},
        {number, QString(), sosa}, // erased: the list stays
        {court->lineEdit(), QStringLiteral("Juzgado O'Higgins"), nunez},
        {court->lineEdit(), QString(), nunez},
        {started, QStringLiteral("02/05/2025"), startedOnTheSecond},
        {started, QString(), startedOnTheSecond},
    };
    for (const auto& step : steps) {
        QTest::mouseClick(step.box, Qt::LeftButton, {}, step.box->rect().center());
        QTest::keyClick(step.box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(step.box, Qt::Key_Delete);
        QTest::keyClicks(step.box, step.typed);
        if (step.box == started) QTest::keyClick(step.box, Qt::Key_Return); // a typed date is taken
        EXPECT_EQ(firm.titles(), step.found) << qPrintable(step.typed);
    }
}

TEST(CaseSearch, PickShowsTheCaseAndOpensItsFolderReturningToTheMainWindow) {
    SearchFirm firm;
    firm.window->show();
    firm.window->toolbarClick(11);
    auto* open = firm.find<qkxp::XPButton>("XPButton12");
    EXPECT_FALSE(open->isEnabled());
    firm.find<widgets::TextBox>("Text1")->setText("120");
    firm.find<widgets::DataGrid>("DataGrid1")->clickRow(0);
    EXPECT_TRUE(open->isEnabled());
    // The list stays as it was, the case picked highlighted in it.
    EXPECT_EQ(firm.env->rsexpediente().recordCount(), 2) << "the pick shrank the list";
    EXPECT_EQ(firm.find<widgets::DataGrid>("DataGrid1")->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(firm.find<widgets::MultiLineTextBox>("Text2")->text(), "Pérez c/ O'Brien s/ daños");
    EXPECT_EQ(firm.find<widgets::TextBox>("Text9")->text(), "120");
    EXPECT_EQ(firm.find<widgets::DataCombo>("DataCombo3")->text(), "Juzgado 1");
    EXPECT_EQ(firm.find<widgets::XpCheckBox>("xpCheckBox5")->value(), 1);
    EXPECT_EQ(firm.find<widgets::XpCheckBox>("xpCheckBox2")->value(), 1);
    EXPECT_EQ(firm.find<widgets::DatePicker>("DTPicker3")->value(), kStart);
    const qint64 picked = firm.search->pickedCase();
    EXPECT_EQ(app::context().ClienteActual, "7");

    // A new list ends the pick, even one of a single case.
    firm.find<widgets::TextBox>("Text1")->setText("5");
    EXPECT_FALSE(open->isEnabled());
    host::MessageBoxes::clearShown();
    EXPECT_EQ(firm.search->openCaseFolder(), nullptr);
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(shownmessages::at(0).title, "   Informe del sistema");

    // Another window reopening the recordset also ends it.
    firm.find<widgets::TextBox>("Text1")->setText("120");
    firm.find<widgets::DataGrid>("DataGrid1")->clickRow(0);
    ASSERT_TRUE(open->isEnabled());
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsexpediente()).ok());
    EXPECT_FALSE(open->isEnabled());

    app::Modules::addWindow("Form5", [] {
        auto* folder = new QWidget;
        folder->setAttribute(Qt::WA_DeleteOnClose);
        for (const char* name : {"XPButton13", "XPButton4", "XPText9"}) {
            auto* w = new QWidget(folder);
            w->setObjectName(name);
        }
        return folder;
    });
    firm.find<widgets::TextBox>("Text1")->setText("");
    firm.find<widgets::TextBox>("Text1")->setText("120");
    firm.find<widgets::DataGrid>("DataGrid1")->clickRow(1);
    ASSERT_NE(firm.search->pickedCase(), picked);
    app::context().ClienteActual = "999"; // another window moved on meanwhile
    firm.find<widgets::TextBox>("Text9")->setText("120/2025");
    emit open->Click();
    QWidget* folder = app::Modules::openWindow("Form5");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isVisible());
    EXPECT_FALSE(firm.window->isVisible());
    EXPECT_FALSE(firm.find<QWidget>("xpBarElement2")->isVisibleTo(firm.window.get()));
    EXPECT_EQ(app::context().ContextoCliente, 1);
    EXPECT_EQ(app::context().CarpetaVuelveAClientes, 0);
    EXPECT_EQ(app::context().ExpedienteActual, firm.search->pickedCase());
    EXPECT_EQ(app::context().ClienteActual, "8");
    EXPECT_EQ(app::context().AutosActual, "PEREZ c/ Gómez s/ cobro");
    EXPECT_EQ(app::context().NumExpedienteActual, "120/2025");
    EXPECT_FALSE(folder->findChild<QWidget*>("XPButton4")->isVisibleTo(folder));
    EXPECT_FALSE(folder->findChild<QWidget*>("XPText9")->isVisibleTo(folder));
    folder->close();
    QApplication::processEvents();
    EXPECT_TRUE(firm.window->isVisible());
}

TEST(CaseSearch, PrintsTheListAsItStands) {
    SearchFirm firm;
    firm.env->rsexpediente().close(); // no list at all
    host::MessageBoxes::clearShown();
    firm.search->print();
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(report::Reports::openPreview("expediente"), nullptr);
    firm.find<widgets::MultiLineTextBox>("Text3")->setText("pérez");
    emit firm.find<qkxp::XPButton>("XPButton8")->Click();
    ASSERT_NE(report::Reports::openPreview("expediente"), nullptr);
    EXPECT_EQ(report::Reports::layout("expediente")->control("reportHeader", "Etiqueta1")->caption,
              "Estudio Quarnel");
    EXPECT_EQ(firm.env->rsexpediente().recordCount(), 2); // "Pérez" and "PEREZ"
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

// The number is typed as the court writes it: "5.001", with its thousands point, finds case 5001
// once the last key is in, as "5001" does.
TEST(CaseSearch, ANumberWithItsThousandsPointFindsItsCase) {
    SearchFirm firm;
    firm.exec("insert into expediente (descripcion, jusgado, numexpediente, fechainicio, carpetaid) values "
              "('Díaz c/ Banco', 'Juzgado 1', 5001, '2025-05-02', 7)");
    firm.window->toolbarClick(11); // "Busqueda"
    auto* number = firm.find<widgets::TextBox>("Text1");
    ASSERT_TRUE(number);
    for (const char* typed : {"5.001", "5001", "Nº 5.001"}) {
        SCOPED_TRACE(typed);
        number->setFocus();
        QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(number, Qt::Key_Delete);
        for (const QChar ch : QString::fromUtf8(typed))
            typeLetter(number, ch);
        EXPECT_EQ(firm.titles(), QStringList{"Díaz c/ Banco"});
        emit firm.find<qkxp::XPButton>("XPButton7")->Click(); // another list in between
    }
}
