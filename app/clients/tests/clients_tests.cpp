// The client window on a temporary firm: the record panel, searches, case files, related clients,
// writings, lists, the documents folder and the hand-offs to other windows.

#include "clients/ClientStore.h"
#include "clients/ClientsWindow.h"
#include "host/tests/ChildProgram.h"

#include "XPText.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "report/Reports.h"
#include "testsupport/TestFirm.h"
#include "testsupport/UserHand.h"
#include "uicontrols/scrollbar/XPVScroll.h"
#include "widgets/DataControls.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"
#include "wordproc/WpTextControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

using app::ClientsWindow;
using app::Modules;
using app::testing::TestFirm;

namespace app {
void registerAccounts();
void registerCaseFolder();
} // namespace app

namespace {

// The application object of main() below: one for the whole run, destroyed before the program's
// static objects, as the input devices that typed and clicks create need.
QApplication& qapp() {
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

const QDate kToday(2026, 12, 13);

class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        qapp();
        host::Clock::set(QDateTime(kToday, QTime(10, 0)));
        Modules::clear();
        app::registerClients();
        ClientsWindow::setMemoriainscrip(0);
        window = std::make_unique<ClientsWindow>();
    }
    void TearDown() override {
        window.reset();
        report::Reports::reset();
        Modules::clear();
    }

    qint64 addClient(const QString& surname, const QString& name, const QString& number, int active = -1,
                     const QString& mail = QStringLiteral("@")) {
        firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum, actividad, EMAIL) "
                                 "values (?, ?, ?, ?, ?, ?)"),
                  {number, surname, name, number, active, mail});
        return firm.value(QStringLiteral("select max(autoinscrip) from clientes")).toLongLong();
    }
    // A case file at a court of the courts list (added to the list when missing).
    qint64 addCase(qint64 client, const QString& title, const QString& court = QStringLiteral("Laboral 1")) {
        if (count(QStringLiteral("select count(*) from jusgado where juzgado = ?"), {court}) == 0)
            firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values (?, 1)"), {court});
        firm.exec(QStringLiteral(
                      "insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado, "
                      "fechainicio) values ('X', ?, 10, ?, ?, '2026-01-02')"),
                  {title, client, court});
        return firm.value(QStringLiteral("select max(autoexpediente) from expediente")).toLongLong();
    }
    int count(const QString& sql, const QVariantList& params = {}) { return firm.value(sql, params).toInt(); }

    template <typename T> T* c(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* box) { return c<qkxp::XPText>(box)->text(); }
    void type(const char* box, const QString& t) { c<qkxp::XPText>(box)->setText(t); }
    int gridRows(const char* grid) {
        auto* m = c<widgets::DataGrid>(grid)->gridModel();
        return m ? m->rowCount() : 0;
    }
    // Picks the client of that id in the client grid, as a click on its row.
    void pick(qint64 id) {
        // A number search lists it alone (the client numbers of these tests are distinct).
        type("XPText14",
             firm.value(QStringLiteral("select inscrip from clientes where autoinscrip = ?"), {id})
                 .toString());
        c<widgets::DataGrid>("DataGrid2")->clickRow(0);
        ASSERT_EQ(window->shownClient(), id);
    }
    QStringList titles() {
        QStringList t;
        for (const auto& m : host::MessageBoxes::shown())
            t << m.title;
        return t;
    }

    // ---- the user's hands: real clicks and keys on the shown window

    void showWindow() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void click(const char* name) {
        auto* w = c<QWidget>(name);
        ASSERT_TRUE(w && w->isVisible()) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Types letter by letter, accents and Ñ as the keyboard sends them.
    static void typeText(QWidget* edit, const QString& text) {
        for (const QChar ch : text) {
            if (ch.unicode() < 128) {
                QTest::keyClick(edit, ch.toLatin1());
                continue;
            }
            const auto key = Qt::Key(ch.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, edit, key, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, edit, key, QString(ch), Qt::NoModifier);
        }
    }
    // Replaces the text of a box by typing: everything selected and erased, then the text letter
    // by letter.
    void typeInto(QWidget* edit, const QString& text) {
        ASSERT_TRUE(edit && edit->isVisible());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeText(edit, text);
    }
    void typeInto(const char* box, const QString& text) {
        QWidget* edit = window->findChild<QWidget*>(QString::fromLatin1(box));
        if (auto* themed = qobject_cast<qkxp::XPText*>(edit)) edit = themed->innerEdit();
        typeInto(edit, text);
    }
    // A search typed into a box of the delayed searches, then the second of its timer let pass.
    void search(const char* box, const QString& text, const char* timer = "Timer2") {
        typeInto(box, text);
        auto* t = c<widgets::TimerControl>(timer);
        EXPECT_TRUE(t->timerEnabled());
        ASSERT_TRUE(QTest::qWaitFor([t] { return !t->timerEnabled(); }, 10000));
    }
    void clickRow(const char* gridName, int row) {
        auto* grid = c<widgets::DataGrid>(gridName);
        ASSERT_TRUE(grid->isVisible());
        app::testing::clickRow(grid, row);
    }
    // Picks the client of that id as the user does on the shown window: the client's number typed
    // into the number search, and a click on the row it finds.
    void pickByHand(qint64 id) {
        typeInto("XPText14",
                 firm.value(QStringLiteral("select inscrip from clientes where autoinscrip = ?"), {id})
                     .toString());
        ASSERT_EQ(gridRows("DataGrid2"), 1);
        clickRow("DataGrid2", 0);
        ASSERT_EQ(window->shownClient(), id);
    }
    // "Nueva Cuenta", a surname and the document number typed, with no message shown before.
    void typeNewClient(const QString& document) {
        // A client refused before left its typing on the card: "Nueva Cuenta" asks, and it is let go.
        host::MessageBoxes::scriptAnswers({host::vbOK});
        click("XPButton3"); // "Nueva Cuenta"
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        typeInto("XPText1", QStringLiteral("NUEVO"));
        typeInto("XPText20", document);
    }
    // A date typed into a date box, and Tab on to the next box.
    void typeDate(const char* picker, const QString& text) {
        typeInto(picker, text);
        QTest::keyClick(c<QWidget>(picker), Qt::Key_Tab);
    }
    // The rows a grid shows highlighted.
    QList<int> highlighted(const char* gridName) {
        QList<int> rows;
        for (const QModelIndex& i : c<widgets::DataGrid>(gridName)->selectionModel()->selectedRows())
            rows << i.row();
        return rows;
    }
    QString gridText(const char* gridName, int row, int column) {
        return c<widgets::DataGrid>(gridName)->model()->index(row, column).data().toString();
    }
    QString caseField(const char* name) {
        QWidget* w = window->findChild<QWidget*>(QString::fromLatin1(name));
        if (auto* t = qobject_cast<widgets::TextBox*>(w)) return t->text();
        if (auto* t = qobject_cast<widgets::MultiLineTextBox*>(w)) return t->toPlainText();
        if (auto* t = qobject_cast<widgets::DataCombo*>(w)) return t->text();
        return {};
    }

    TestFirm firm;
    std::unique_ptr<ClientsWindow> window;
};

// ---------------------------------------------------------------- window and record panel

TEST_F(Clients, OpensLockedWithDefaultsAndTheScrollBarFitsThePanel) {
    EXPECT_EQ(window->objectName(), QStringLiteral("Form2"));
    EXPECT_EQ(gridRows("DataGrid2"), 0);
    EXPECT_EQ(text("XPText7"), QStringLiteral("@"));
    EXPECT_FALSE(c<qkxp::XPText>("XPText1")->enabledProperty());
    EXPECT_FALSE(c<QWidget>("DTPicker1")->isEnabled());
    EXPECT_EQ(c<widgets::XpCheckBox>("xpCheckBox1")->value(), 1);
    EXPECT_TRUE(c<QWidget>("xpBarElement2")->isHidden());
    EXPECT_TRUE(c<QWidget>("xpFrame10")->isHidden());
    EXPECT_FALSE(c<QWidget>("XPButton12")->isEnabled());
    for (const char* p : {"DTPicker2", "DTPicker3", "DTPicker4", "DTPicker5"})
        EXPECT_EQ(c<widgets::DatePicker>(p)->value(), kToday) << p;
    EXPECT_TRUE(c<widgets::DatePicker>("DTPicker1")->isEmpty()) << "no client, no date of birth";

    auto* bar = c<uicontrols::XPVScroll>("VScroll1");
    auto* viewport = c<QWidget>("Picture1");
    auto* panel = c<QWidget>("Picture2");
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->Value(), 0);
    EXPECT_EQ(panel->y(), 0);
    // At the end of its range the panel's foot meets the viewport's foot: no scrolling into emptiness.
    bar->setValue(bar->Max());
    EXPECT_NEAR(panel->y() + panel->height(), viewport->height(), 1);
    EXPECT_EQ(bar->LargeChange(), viewport->height() * 15);
    EXPECT_EQ(bar->SmallChange(), viewport->height() * 15 / 5);
    bar->setValue(bar->SmallChange());
    EXPECT_EQ(panel->y(), -qRound(bar->SmallChange() / 2.5 / 15));
}

// With no client shown the locked panel shows no date of birth: not today's date, which no client
// has; a client picked shows its own, and the panel emptied by a deletion shows none again.
TEST_F(Clients, TheDateOfBirthBoxIsEmptyWhileNoClientIsShown) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    firm.exec(QStringLiteral("update clientes set fechana = '1975-05-20' where autoinscrip = ?"), {ana});
    showWindow();
    auto* birth = c<widgets::DatePicker>("DTPicker1");
    EXPECT_EQ(birth->text(), QString());
    EXPECT_FALSE(birth->isEnabled());
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);
    EXPECT_EQ(birth->text(), QStringLiteral("20/05/1975"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton8"); // "Eliminar Cuenta"
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 0);
    EXPECT_EQ(birth->text(), QString());
}

// The client grid's column headings are the window's captions however the grid was filled, never
// the table's column names.
TEST_F(Clients, TheClientGridKeepsItsCaptionsHoweverItIsFilled) {
    addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const std::pair<const char*, std::function<void()>> fillings[] = {
        {"a search", [this] { search("XPText4", QStringLiteral("pér")); }},
        {"a search that finds nobody", [this] { search("XPText4", QStringLiteral("zzz")); }},
        {"a new client saved",
         [this] {
             click("XPButton3"); // "Nueva Cuenta"
             typeInto("XPText1", QStringLiteral("NÚÑEZ"));
             typeInto("XPText20", QStringLiteral("333"));
             click("XPButton4"); // "Guardar"
         }},
        {"a number search", [this] { typeInto("XPText14", QStringLiteral("111")); }},
    };
    showWindow();
    auto* grid = c<widgets::DataGrid>("DataGrid2");
    for (const auto& [how, fill] : fillings) {
        fill();
        QStringList headings;
        for (int column = 0; column < 3; ++column)
            headings << grid->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(headings, (QStringList{QStringLiteral("Inscripcion"), QStringLiteral("Apellido"),
                                         QStringLiteral("Nombre")}))
            << how;
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where inscrip = '333'")), 1);
}

TEST_F(Clients, SalirAndTheTitleBarsCloseBothGiveTheMainWindowBack) {
    window.reset();
    QWidget main;
    main.show();
    for (bool bySalir : {true, false}) {
        QPointer<QWidget> clients = Modules::open(QStringLiteral("Form2"), &main);
        ASSERT_TRUE(clients);
        EXPECT_TRUE(main.isHidden());
        app::context().CuentaNueva = 1;
        if (bySalir)
            static_cast<ClientsWindow*>(clients.data())->salir();
        else
            clients->close(); // what the skin's close button does
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(clients) << bySalir;
        EXPECT_FALSE(main.isHidden()) << bySalir;
        EXPECT_EQ(app::context().CuentaNueva, bySalir ? 0 : 1);
    }
}

TEST_F(Clients, NewClientStartsWithDefaultsAndEmptyNotesAndIsStored) {
    const qint64 old = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    firm.exec(QStringLiteral("update clientes set trabajo = 'notas de Ana' where autoinscrip = ?"), {old});
    pick(old);
    EXPECT_EQ(c<widgets::MultiLineTextBox>("Text1")->text(), QStringLiteral("notas de Ana"));

    window->newClient();
    EXPECT_EQ(app::context().CuentaNueva, 1);
    EXPECT_EQ(ClientsWindow::memoriainscrip(), 0);
    EXPECT_TRUE(c<widgets::MultiLineTextBox>("Text1")->text().isEmpty());
    EXPECT_EQ(text("XPText7"), QStringLiteral("@"));
    EXPECT_EQ(text("XPText20"), QStringLiteral("0"));
    EXPECT_EQ(text("XPText12"), QStringLiteral("7109"));
    EXPECT_EQ(text("XPText10"), QStringLiteral("Bs.As"));
    EXPECT_EQ(text("XPText9"), QStringLiteral("Argentina"));
    EXPECT_EQ(c<widgets::XpCheckBox>("xpCheckBox1")->value(), 0);

    // Without a document number the save is refused and the mode stays.
    window->saveClient();
    EXPECT_EQ(TestFirm::shownTexts().value(0),
              QStringLiteral("falta agregar al formulario el numero de ficha de inscripcion"));
    EXPECT_EQ(app::context().CuentaNueva, 1);

    // A number another client has is refused.
    type("XPText20", QStringLiteral("111"));
    window->saveClient();
    EXPECT_EQ(TestFirm::shownTexts().value(1), QStringLiteral("Ya existe en base la ficha de inscripcion"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 1);

    type("XPText20", QStringLiteral("2222"));
    type("XPText1", QStringLiteral("O'BRIEN"));
    type("XPText2", QStringLiteral("Seán"));
    c<widgets::MultiLineTextBox>("Text1")->setText(QStringLiteral("primera línea\nsegunda"));
    window->saveClient();
    EXPECT_EQ(app::context().CuentaNueva, 0);
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from clientes where inscrip = '2222' and apellido = 'O''BRIEN' "
                             "and EMAIL = '@' and cp = '7109' and actividad = 0 and fechana is null")),
        1);
    EXPECT_EQ(firm.value(QStringLiteral("select trabajo from clientes where inscrip = '2222'")).toString(),
              QStringLiteral("primera línea\r\nsegunda"));
    EXPECT_EQ(text("XPText13"), QStringLiteral("2222"));
    // A second save changes the row just added.
    type("XPText3", QStringLiteral("Mitre 10"));
    window->saveClient();
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from clientes where inscrip = '2222' and Dir = 'Mitre 10'")),
        1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 2);
    // A nine-character document number is the client number whole.
    type("XPText20", QStringLiteral("123456789"));
    window->saveClient();
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where inscrip = '123456789' and docnum = "
                                   "'123456789' and Dir = 'Mitre 10'")),
              1);
}

// A surname copied from a letter comes with its line breaks: pasted into "Apellido" (the clipboard
// and Ctrl+V), it is shown and stored on one line, without the blank its last break would leave,
// and a search for the start of it finds it.
TEST_F(Clients, ASurnamePastedWithLineBreaksIsStoredAsShownAndFound) {
    showWindow();
    host::MessageBoxes::clearShown();
    click("XPButton3"); // "Nueva Cuenta"
    QLineEdit* surname = c<qkxp::XPText>("XPText1")->innerEdit();
    QTest::mouseClick(surname, Qt::LeftButton, {}, surname->rect().center());
    QTest::keyClick(surname, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->setText(QStringLiteral("Pérez\nGarcía de la Peña\n"));
    QTest::keyClick(surname, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text("XPText1").toStdString(), std::string("Pérez García de la Peña"));
    typeInto("XPText20", QStringLiteral("30111222"));
    click("XPButton4"); // "Guardar"
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
    const QString stored =
        firm.value(QStringLiteral("select apellido from clientes where inscrip = '30111222'")).toString();
    EXPECT_EQ(stored.toStdString(), text("XPText1").toStdString()) << "stored as the box shows it";
    EXPECT_FALSE(stored.contains(QLatin1Char('\n')));

    search("XPText4", QStringLiteral("Pérez Gar"));
    ASSERT_EQ(gridRows("DataGrid2"), 1);
    EXPECT_EQ(gridText("DataGrid2", 0, 1).trimmed().toStdString(), std::string("Pérez García de la Peña"));
}

TEST_F(Clients, ADocumentNumberWrittenAnotherWayIsTheSameClient) {
    addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("777001"));
    // An older file holds a number as it was typed then.
    addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("0888001"));
    addClient(QStringLiteral("DÍAZ"), QStringLiteral("EVA"), QStringLiteral("27.345.678"));
    addClient(QStringLiteral("RUIZ"), QStringLiteral("JUAN"), QStringLiteral("20-30111222-3"));
    addClient(QStringLiteral("SOSA"), QStringLiteral("RAÚL"), QStringLiteral("555 001"));
    showWindow();
    const QString taken = QStringLiteral("Ya existe en base la ficha de inscripcion");
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused as another client's number
    };
    const Case cases[] = {
        {"0777001", nullptr},
        {" 777001", nullptr},
        {"777001 ", nullptr},
        {"777.001", nullptr},
        {"888001", nullptr},
        {"888.001", nullptr},
        {"7.345.678", "7345678"},
        {" 0042 ", "42"},
        {"AB 12.3 ", "AB 12.3"},
        {"7770.01", nullptr},
        // Digit groups apart by spaces or commas are one number too.
        {"777 001", nullptr},
        {"777,001", nullptr},
        {"DNI 777.001", nullptr},
        // Numbers an older file stored with their points, dashes or spaces.
        {"27345678", nullptr},
        {"27.345.678", nullptr},
        {"20301112223", nullptr},
        {"555001", nullptr},
        {"555,001", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        const int before = count(QStringLiteral("select count(*) from clientes"));
        typeNewClient(QString::fromLatin1(k.typed));
        click("XPButton4"); // "Guardar"
        if (!k.stored) {
            EXPECT_EQ(TestFirm::shownTexts().value(0), taken);
            EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), before);
            continue;
        }
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
        EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where inscrip = ? and docnum = ?"),
                        {QString::fromLatin1(k.stored), QString::fromLatin1(k.stored)}),
                  1);
        // The boxes show what was stored.
        EXPECT_EQ(text("XPText13"), QString::fromLatin1(k.stored));
        EXPECT_EQ(text("XPText20"), QString::fromLatin1(k.stored));
    }
    // Zeros alone are no number, however many.
    host::MessageBoxes::scriptAnswers({host::vbOK}); // the refused client's typing let go
    click("XPButton3");
    host::MessageBoxes::clearShown();
    typeInto("XPText20", QStringLiteral(" 00 "));
    click("XPButton4");
    EXPECT_EQ(TestFirm::shownTexts().value(0),
              QStringLiteral("falta agregar al formulario el numero de ficha de inscripcion"));

    // The number search finds a client however the number is written, the older one too.
    for (const char* typed :
         {"777.001", " 0777001", "888001", "777 001", "27345678", "20-30111222-3", "555001"}) {
        typeInto("XPText14", QString::fromLatin1(typed));
        EXPECT_EQ(gridRows("DataGrid2"), 1) << typed;
    }
}

// A lawyer types the document as it is written on the card or the tax form: points, dashes,
// spaces, commas, "DNI" before it. The client is stored under the number those digits make, never
// under a number cut at the box's end; what cannot be a document is refused before anything is
// stored.
TEST_F(Clients, ADocumentTypedAsPeopleWriteItIsStoredAsItsWholeNumber) {
    showWindow();
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused, nothing stored
        const char* kind;   // what "Doc.Tipo:" shows after the save
    };
    const Case cases[] = {
        {"30.111.222", "30111222", ""},
        {"DNI 30.111.223", "30111223", "DNI"},
        {"D.N.I. Nº 27.345.679", "27345679", "DNI"},
        {"dni: 27 345 680", "27345680", "DNI"},
        {"20-30111224-3", "20301112243", ""},
        {"CUIT 20-30111225-3", "20301112253", "CUIT"},
        {"C.U.I.L. 27-30111226-4", "27301112264", "CUIL"},
        {"777 002", "777002", ""},
        {"777,003", "777003", ""},
        // Another client's number is no longer the cut of the first one's.
        {"3.011.122", "3011122", ""},
        {"30111222 y 30111227", nullptr, ""},
        {"1.234.567.890.123.456", nullptr, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        const int before = count(QStringLiteral("select count(*) from clientes"));
        typeNewClient(QString::fromUtf8(k.typed));
        EXPECT_EQ(text("XPText20"), QString::fromUtf8(k.typed)) << "the box keeps every key";
        click("XPButton4"); // "Guardar"
        if (!k.stored) {
            ASSERT_EQ(TestFirm::shownTexts().size(), 1);
            EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("no cabe en \"Doc.Num:\"")))
                << qPrintable(shownmessages::at(0).text);
            EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), before);
            EXPECT_EQ(text("XPText20"), QString::fromUtf8(k.typed)) << "the box keeps what was typed";
            EXPECT_EQ(app::context().CuentaNueva, 1);
            continue;
        }
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
        EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where inscrip = ? and docnum = ? and "
                                       "coalesce(doct, '') = ?"),
                        {QString::fromLatin1(k.stored), QString::fromLatin1(k.stored),
                         QString::fromLatin1(k.kind)}),
                  1);
        EXPECT_EQ(text("XPText13"), QString::fromLatin1(k.stored));
        EXPECT_EQ(text("XPText20"), QString::fromLatin1(k.stored));
        // The number search finds the client by the document as written.
        typeInto("XPText14", QString::fromUtf8(k.typed));
        EXPECT_EQ(gridRows("DataGrid2"), 1);
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 10);
}

TEST_F(Clients, SaveWritesTheShownClientWhateverRowAnotherWindowLeft) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    showWindow();
    pickByHand(ana);
    typeInto("XPText3", QStringLiteral("Belgrano 5"));
    // Another window moves the shared recordset to another client.
    ASSERT_TRUE(data::ReopenRecordset(firm.env->rsCommand1(),
                                      QStringLiteral("select * from clientes where autoinscrip = ?"), {luis})
                    .ok());
    click("XPButton4"); // "Guardar"
    EXPECT_EQ(firm.value(QStringLiteral("select Dir from clientes where autoinscrip = ?"), {ana}).toString(),
              QStringLiteral("Belgrano 5"));
    EXPECT_TRUE(
        firm.value(QStringLiteral("select Dir from clientes where autoinscrip = ?"), {luis}).isNull());

    // A change to a number another client has is refused and writes nothing ("Sí" to the question
    // that names the new number).
    typeInto("XPText20", QStringLiteral("222"));
    typeInto("XPText3", QStringLiteral("otra"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton4");
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("Ya existe en base la ficha de inscripcion"));
    EXPECT_EQ(firm.value(QStringLiteral("select inscrip || Dir from clientes where autoinscrip = ?"), {ana}),
              QStringLiteral("111Belgrano 5"));

    // Luis has no date of birth: saving him without picking one keeps it empty. The refused
    // typing is let go as he is picked.
    host::MessageBoxes::scriptAnswers({host::vbOK});
    pickByHand(luis);
    click("XPButton4");
    EXPECT_TRUE(
        firm.value(QStringLiteral("select fechana from clientes where autoinscrip = ?"), {luis}).isNull());
    typeDate("DTPicker1", QStringLiteral("29/02/1980"));
    click("XPButton4");
    EXPECT_EQ(firm.value(QStringLiteral("select fechana from clientes where autoinscrip = ?"), {luis}),
              QStringLiteral("1980-02-29"));
    pickByHand(ana);

    // With no client shown a change is refused.
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton8"); // "Eliminar Cuenta": Ana goes
    EXPECT_EQ(window->shownClient(), 0);
    click("XPButton4");
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 1);
}

TEST_F(Clients, DeletingAClientAsksWhatGoesWithItAndRemovesItAllInOneStep) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    const qint64 anaCase = addCase(ana, QStringLiteral("Pérez c/ Fisco"));
    const qint64 luisCase = addCase(luis, QStringLiteral("Gómez s/ sucesión"));
    const QString a = QString::number(ana), l = QString::number(luis);
    firm.exec(QStringLiteral("insert into cedula (carpetaid, expediente) values (?, ?)"), {ana, anaCase});
    firm.exec(QStringLiteral("insert into oficios (caarpetaid, expediente) values (?, 0)"), {ana});
    firm.exec(QStringLiteral("insert into cedula (carpetaid, expediente) values (?, ?)"), {luis, luisCase});
    firm.exec(QStringLiteral("insert into cuentacorr (inscrip, monto) values (?, 10), (?, 20)"), {a, l});
    firm.exec(QStringLiteral("insert into pagosparcial (inscrip, monto) values (?, 5)"), {a});
    firm.exec(
        QStringLiteral("insert into deudaclientes (apellido, autocliente) values ('DEUDOR', ?), ('OTRO', ?)"),
        {a, l});
    const QString debtor =
        firm.value(QStringLiteral("select inscrip from deudaclientes where autocliente = ?"), {a}).toString();
    firm.exec(QStringLiteral("insert into deudacuentacorriente (inscrip, monto) values (?, 7)"), {debtor});
    firm.exec(QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid) values ('Demanda', ?, ?), "
                             "('Otro', ?, ?)"),
              {a, QString::number(anaCase), l, QString::number(luisCase)});
    firm.exec(
        QStringLiteral("insert into relacionacliente (apellido, idcliente, idexpediente) values ('R', ?, ?), "
                       "('S', ?, ?)"),
        {luis, anaCase, ana, luisCase});

    showWindow();
    pickByHand(ana);
    host::MessageBoxes::scriptAnswers({host::vbNo});
    click("XPButton8"); // "Eliminar Cuenta"
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 2);
    EXPECT_EQ(ClientsWindow::memoriainscrip(), ana);
    const QString question = shownmessages::last().text;
    for (const char* part :
         {"1 expediente", "2 cédulas, mandamientos y oficios", "1 movimiento de cuenta corriente",
          "1 pago parcial", "1 deudor", "1 movimiento de cuenta de deudores", "2 clientes relacionados"})
        EXPECT_TRUE(question.contains(QString::fromUtf8(part))) << qPrintable(question);
    // The client's writings are stored legal documents: they stay, and the question does not
    // count them among what goes.
    EXPECT_FALSE(question.contains(QStringLiteral("escrito"))) << qPrintable(question);

    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton8");
    EXPECT_EQ(ClientsWindow::memoriainscrip(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where autoinscrip = ?"), {ana}), 0);
    for (const char* table : {"expediente", "cedula", "oficios", "cuentacorr", "deudaclientes",
                              "deudacuentacorriente", "relacionacliente"}) {
        const int total = count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
        // Luis's own rows stay; his relation to Ana's case went with the case.
        const bool allAna = QLatin1String(table) == QLatin1String("oficios") ||
                            QLatin1String(table) == QLatin1String("deudacuentacorriente") ||
                            QLatin1String(table) == QLatin1String("relacionacliente");
        EXPECT_EQ(total, allAna ? 0 : 1) << table;
    }
    EXPECT_EQ(count(QStringLiteral("select count(*) from Escritos")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from pagosparcial")), 0);
    EXPECT_EQ(window->shownClient(), 0);

    // Nothing shown: the window says so, and asks nothing first.
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton8");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("Debe haber seleccionada una cuenta para eliminar")})
        << "\"Eliminar Cuenta\" with no client shown asked before it refused";
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 1);
}

// ---------------------------------------------------------------- searches

TEST_F(Clients, SearchesWaitForTheTimerAndTakeTypedTextAsText) {
    const qint64 gonzalez =
        addClient(QStringLiteral("GONZÁLEZ"), QStringLiteral("MARÍA"), QStringLiteral("1"));
    addClient(QStringLiteral("GONZALO"), QStringLiteral("JUAN"), QStringLiteral("2"));
    const qint64 obrien = addClient(QStringLiteral("O'BRIEN"), QStringLiteral("ÑATO"), QStringLiteral("3"));
    addClient(QStringLiteral("100% SA"), QStringLiteral("X"), QStringLiteral("4"));
    addClient(QStringLiteral("100 SA"), QStringLiteral("X"), QStringLiteral("5"));
    auto* timer = c<widgets::TimerControl>("Timer2");

    type("XPText4", QStringLiteral("gonz"));
    EXPECT_TRUE(timer->timerEnabled());
    EXPECT_EQ(gridRows("DataGrid2"), 0); // nothing until the tick
    window->searchTick();
    EXPECT_FALSE(timer->timerEnabled());
    EXPECT_EQ(gridRows("DataGrid2"), 2);
    EXPECT_EQ(ClientsWindow::memoriainscrip(), gonzalez);
    EXPECT_EQ(c<widgets::DataGrid>("DataGrid2")->gridModel()->columnCaption(0),
              QStringLiteral("Inscripcion"));

    struct Case {
        const char* surname;
        const char* name;
        int rows;
    };
    // "gonzá" is read as typed without its accent too: GONZÁLEZ and GONZALO.
    for (const Case& k : {Case{"gonzá", "", 2}, Case{"o'b", "", 1}, Case{"", "ñat", 1}, Case{"100%", "", 1},
                          Case{"100_", "", 0}, Case{"%", "", 0}, Case{"", "", 5}}) {
        type("XPText4", QString::fromUtf8(k.surname));
        type("XPText42", QString::fromUtf8(k.name));
        window->searchTick();
        EXPECT_EQ(gridRows("DataGrid2"), k.rows) << k.surname << "/" << k.name;
    }
    EXPECT_TRUE(TestFirm::shownTexts().isEmpty());

    // When the surname and name search finds nobody, the first client of the surname alone is
    // the selected one, and the grid stays empty.
    type("XPText4", QStringLiteral("o'"));
    type("XPText42", QStringLiteral("zz"));
    window->searchTick();
    EXPECT_EQ(gridRows("DataGrid2"), 0);
    EXPECT_EQ(ClientsWindow::memoriainscrip(), obrien);

    // The number search, typed: a number nobody has (the beginning of none, an apostrophe) finds
    // nothing and keeps the selected client; another client's number selects that client.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const char* nobody : {"9", "'"}) {
        typeInto("XPText14", QString::fromLatin1(nobody));
        EXPECT_EQ(gridRows("DataGrid2"), 0) << nobody;
        EXPECT_EQ(ClientsWindow::memoriainscrip(), obrien) << nobody;
    }
    typeInto("XPText14", QStringLiteral("1"));
    EXPECT_EQ(gridRows("DataGrid2"), 1);
    EXPECT_EQ(ClientsWindow::memoriainscrip(), gonzalez);
}

// "Busqueda por Apellido" typed as a person types without accents: "alv" finds Álvarez, "nun" Núñez
// and "pena" Peña (and Pena).
TEST_F(Clients, ASurnameTypedWithoutAccentsFindsTheAccentedOnes) {
    int number = 100;
    for (const char* surname : {"ÁLVAREZ", "NÚÑEZ", "PEÑA", "PENA", "GÓMEZ", "ALVEAR"})
        addClient(QString::fromUtf8(surname), QStringLiteral("ANA"), QString::number(++number));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const std::pair<const char*, QStringList> cases[] = {
        {"alv", {"ÁLVAREZ", "ALVEAR"}}, {"nun", {"NÚÑEZ"}},       {"pena", {"PEÑA", "PENA"}},
        {"gomez", {"GÓMEZ"}},           {"álvarez", {"ÁLVAREZ"}},
    };
    for (const auto& [typed, found] : cases) {
        SCOPED_TRACE(typed);
        search("XPText4", QString::fromUtf8(typed));
        auto* grid = c<widgets::DataGrid>("DataGrid2");
        ASSERT_TRUE(grid->gridModel());
        const int surnameColumn = grid->recordset()->fieldNames().indexOf(QStringLiteral("apellido"));
        ASSERT_GE(surnameColumn, 0);
        QStringList listed;
        for (int row = 0; row < grid->gridModel()->rowCount(); ++row)
            listed << grid->gridModel()->index(row, surnameColumn).data().toString();
        listed.sort();
        QStringList expected = found;
        expected.sort();
        EXPECT_EQ(listed, expected);
    }
}

// ---------------------------------------------------------------- case files

TEST_F(Clients, CaseFilesAreAddedChangedAndDeletedForTheCasePicked) {
    firm.exec(
        QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Laboral 1', 4), ('Laboral 10', 5), "
                       "('Civil 2', 6), ('Civil 2', 7)"));
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));

    window->openCasePanel();
    EXPECT_EQ(TestFirm::shownTexts().value(0),
              QStringLiteral("Se debe seleccionar un cliente para poder acceder a los Expedientes"));
    EXPECT_TRUE(c<QWidget>("xpBarElement2")->isHidden());

    pick(ana);
    window->openCasePanel();
    ASSERT_FALSE(c<QWidget>("xpBarElement2")->isHidden());
    EXPECT_EQ(app::context().ClienteActual, QString::number(ana));
    EXPECT_EQ(gridRows("DataGrid1"), 0);

    window->newCase();
    c<widgets::TextBox>("Text9")->setText(QStringLiteral("1234"));
    c<widgets::DataCombo>("DataCombo3")->setText(QStringLiteral("Laboral 1"));
    c<widgets::MultiLineTextBox>("Text2")->setText(QStringLiteral("Pérez c/ Fisco"));
    c<widgets::XpCheckBox>("xpCheckBox5")->setValue(1);
    window->saveCase();
    EXPECT_EQ(window->expedientenuevo, 0);
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from expediente where carpetaid = ? and APELLNOM = 'PÉREZ ANA' "
                             "and numexpediente = 1234 and iddepto = 4 and retirado = -1 and terminado = 0 "
                             "and descripcion = 'Pérez c/ Fisco'"),
              {ana}),
        1);
    // A second case at a court whose name two courts share gets no department.
    window->newCase();
    c<widgets::DataCombo>("DataCombo3")->setText(QStringLiteral("Civil 2"));
    c<widgets::TextBox>("Text9")->setText(QString());
    window->saveCase();
    EXPECT_EQ(
        count(QStringLiteral("select count(*) from expediente where jusgado = 'Civil 2' and iddepto = 0 and "
                             "numexpediente = 0")),
        1);
    EXPECT_EQ(gridRows("DataGrid1"), 2);

    // Change with several cases listed and none picked: the window says so.
    window->saveCase();
    EXPECT_EQ(shownmessages::last().text,
              QStringLiteral(
                  "¡Debe seleccionar un expediente para modificar, o hacer clic en nuevo para agregar uno!"));

    window->allCases();
    c<widgets::DataGrid>("DataGrid1")->clickRow(1); // by court: Civil 2, then Laboral 1
    const qint64 laboral = firm.value(QStringLiteral("select autoexpediente from expediente where jusgado = "
                                                     "'Laboral 1'"))
                               .toLongLong();
    ASSERT_EQ(window->pickedCase(), laboral);
    EXPECT_EQ(app::context().ExpedienteActual, laboral);
    EXPECT_EQ(gridRows("DataGrid1"), 2) << "the pick shrank the list";
    EXPECT_EQ(highlighted("DataGrid1"), QList<int>{1});
    EXPECT_TRUE(c<QWidget>("XPButton12")->isEnabled());
    EXPECT_EQ(c<widgets::TextBox>("Text9")->text(), QStringLiteral("1234"));
    EXPECT_EQ(c<widgets::XpCheckBox>("xpCheckBox5")->value(), 1);

    // Another window moves the case recordset; the change still goes to the case picked.
    (void)data::ReopenRecordset(firm.env->rsexpediente(), QStringLiteral("select * from expediente"));
    c<widgets::MultiLineTextBox>("Text2")->setText(QStringLiteral("Pérez c/ Fisco s/ despido"));
    c<widgets::TextBox>("Text9")->setText(QStringLiteral("12a"));
    window->saveCase();
    EXPECT_TRUE(shownmessages::last().text.startsWith(
        QStringLiteral("Nº de expediente: «12a» no es un número: escriba sus cifras, por ejemplo 5.001.")))
        << qPrintable(shownmessages::last().text);
    c<widgets::TextBox>("Text9")->setText(QStringLiteral("99"));
    host::MessageBoxes::scriptAnswers({host::vbNo});
    window->saveCase();
    EXPECT_EQ(count(QStringLiteral("select count(*) from expediente where numexpediente = 99")), 0);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    window->saveCase();
    EXPECT_EQ(count(QStringLiteral(
                        "select count(*) from expediente where autoexpediente = ? and numexpediente = 99 "
                        "and descripcion like '%despido' and APELLNOM = 'PÉREZ ANA'"),
                    {laboral}),
              1);

    // Deleting the case takes its notices; its writings and relations stay; the other case keeps its own.
    const qint64 civil = laboral == 1 ? 2 : 1;
    for (qint64 k : {laboral, civil}) {
        firm.exec(QStringLiteral("insert into mandamiento (carpetaid, expediente) values (?, ?)"), {ana, k});
        firm.exec(QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid) values ('E', ?, ?)"),
                  {QString::number(ana), QString::number(k)});
        firm.exec(QStringLiteral("insert into relacionacliente (apellido, idexpediente) values ('R', ?)"),
                  {k});
    }
    host::MessageBoxes::scriptAnswers({host::vbYes});
    window->deleteCase();
    EXPECT_EQ(count(QStringLiteral("select count(*) from expediente")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from mandamiento")), 1);
    for (const char* table : {"Escritos", "relacionacliente"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 2) << table;
    EXPECT_EQ(window->pickedCase(), 0);

    window->closeCasePanel();
    EXPECT_TRUE(c<QWidget>("xpBarElement2")->isHidden());
}

TEST_F(Clients, RelatedClientsAttachToThePickedCase) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    firm.exec(QStringLiteral("update clientes set tel = '4444', docnum = '222' where autoinscrip = ?"),
              {luis});
    const qint64 first = addCase(ana, QStringLiteral("uno"), QStringLiteral("A"));
    addCase(ana, QStringLiteral("dos"), QStringLiteral("B"));
    showWindow();
    pickByHand(ana);
    click("XPButton10"); // "Carpeta del Cliente"

    // Nothing picked yet: the window says so and adds nothing.
    type("XPText18", QStringLiteral("gó"));
    EXPECT_TRUE(c<widgets::TimerControl>("Timer1")->timerEnabled());
    window->relatedSearchTick();
    EXPECT_EQ(gridRows("DataGrid4"), 1);
    window->addRelation();
    EXPECT_EQ(count(QStringLiteral("select count(*) from relacionacliente")), 0);

    c<widgets::DataGrid>("DataGrid1")->clickRow(0);
    ASSERT_EQ(window->pickedCase(), first);
    clickRow("DataGrid4", 0);
    click("XPButton31"); // "Cargar datos"
    // A second click relates no one twice: refused beside the list, nothing stored.
    host::MessageBoxes::clearShown();
    click("XPButton31");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{"GÓMEZ LUIS ya está relacionado con este expediente: no se cargó de nuevo."});
    EXPECT_TRUE(host::MessageBoxes::shownBeside(c<QWidget>("DataGrid5")));
    EXPECT_EQ(count(QStringLiteral(
                        "select count(*) from relacionacliente where idexpediente = ? and idcliente = ? and "
                        "apellido = 'GÓMEZ' and tel = '4444' and dni = '222'"),
                    {first, luis}),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from relacionacliente")), 1);
    EXPECT_EQ(gridRows("DataGrid5"), 1);
    // A second relation of the case, to be removed.
    firm.exec(
        QStringLiteral("insert into relacionacliente (apellido, nombre, idcliente, idexpediente) values "
                       "('GÓMEZ', 'LUIS', ?, ?)"),
        {luis, first});
    window->ReloadCaseRelations();
    ASSERT_EQ(gridRows("DataGrid5"), 2);
    c<widgets::DataGrid>("DataGrid5")->clickRow(0);
    // The relation picked; the question names it, "No" keeps it.
    host::MessageBoxes::scriptAnswers({host::vbNo});
    window->deleteRelation();
    EXPECT_EQ(
        shownmessages::last().text,
        QStringLiteral("Esta por quitar a GÓMEZ LUIS de los clientes relacionados al expediente (el cliente "
                       "no se elimina).¿Continua?"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from relacionacliente")), 2);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    window->deleteRelation();
    EXPECT_EQ(count(QStringLiteral("select count(*) from relacionacliente")), 1);
    EXPECT_EQ(gridRows("DataGrid5"), 1);
    // With none picked the window says so and removes nothing.
    window->deleteRelation();
    EXPECT_TRUE(shownmessages::last().text.startsWith(QStringLiteral("Debe seleccionar en la lista")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from relacionacliente")), 1);
    c<widgets::DataGrid>("DataGrid5")->clickRow(0);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    window->deleteRelation();
    EXPECT_EQ(count(QStringLiteral("select count(*) from relacionacliente")), 0);
}

// ---------------------------------------------------------------- writings

TEST_F(Clients, WritingsOfTheClientAndOfAPeriodAreListedAndRead) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    const QString rtf = QString::fromLatin1("{\\rtf1\\ansi Demanda de Pe\\'f1a}");
    firm.exec(
        QStringLiteral("insert into Escritos (tipo, idcuenta, fecha, fechamodifica, detalle, notasalmargen) "
                       "values ('Demanda', ?, '2026-03-01', '2026-05-01', ?, 'ver prueba'), "
                       "('Vacío', ?, '2026-04-01', '2026-04-02', null, 'sin texto'), "
                       "('Ajeno', ?, '2026-03-15', '2026-06-01', null, '')"),
        {QString::number(ana), rtf, QString::number(ana), QString::number(luis)});

    window->clientWritings();
    EXPECT_EQ(TestFirm::shownTexts().value(0),
              QStringLiteral("Se debe seleccionar un cliente para poder acceder a los Escritos"));

    pick(ana);
    window->clientWritings();
    ASSERT_FALSE(c<QWidget>("xpFrame10")->isHidden());
    EXPECT_EQ(app::context().ContextoCliente, 1);
    EXPECT_EQ(app::context().CarpetaVuelveAClientes, 1);
    EXPECT_EQ(gridRows("DataGrid3"), 2);
    auto* model = c<widgets::DataGrid>("DataGrid3")->gridModel();
    EXPECT_EQ(model->columnCaption(0), QStringLiteral("Tipo de Escrito"));
    EXPECT_TRUE(model->isColumnHidden(1));
    EXPECT_EQ(model->columnCaption(4), QStringLiteral("Fecha de Modificacion"));

    auto* viewer = c<wordproc::WpTextControl>("WpTextControl1");
    c<widgets::DataGrid>("DataGrid3")->clickRow(0);
    EXPECT_TRUE(viewer->text().contains(QStringLiteral("Demanda de Peña"))) << qPrintable(viewer->text());
    EXPECT_EQ(c<widgets::MultiLineTextBox>("Text3")->text(), QStringLiteral("ver prueba"));
    window->moveWriting(2); // next: no document empties the viewer
    EXPECT_TRUE(viewer->text().trimmed().isEmpty());
    EXPECT_EQ(c<widgets::MultiLineTextBox>("Text3")->text(), QStringLiteral("sin texto"));
    window->moveWriting(2); // past the last: the screen keeps the last writing
    EXPECT_EQ(c<widgets::MultiLineTextBox>("Text3")->text(), QStringLiteral("sin texto"));
    window->moveWriting(0);
    EXPECT_EQ(c<widgets::MultiLineTextBox>("Text3")->text(), QStringLiteral("ver prueba"));
    window->closeWritings();
    EXPECT_TRUE(c<QWidget>("xpFrame10")->isHidden());

    // Periods: by creation and by modification, both days included, every client.
    window->showPeriodPanel();
    c<widgets::DatePicker>("DTPicker4")->setValue(QDate(2026, 3, 1));
    c<widgets::DatePicker>("DTPicker5")->setValue(QDate(2026, 3, 15));
    window->periodSearch(false);
    EXPECT_EQ(gridRows("DataGrid3"), 2);
    EXPECT_TRUE(c<QWidget>("xpFrame3")->isHidden());
    window->showPeriodPanel();
    c<widgets::DatePicker>("DTPicker5")->setValue(QDate(2026, 5, 1));
    window->periodSearch(true);
    EXPECT_EQ(gridRows("DataGrid3"), 2); // modified 02/04 and 01/05
    c<widgets::DatePicker>("DTPicker4")->setValue(QDate(2026, 7, 1));
    window->showPeriodPanel();
    window->periodSearch(true);
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("No hay escritos entre las fechas solicitadas."));
    EXPECT_FALSE(c<QWidget>("xpFrame3")->isHidden());
    window->showPeriodPanel(); // its button again puts it away
    EXPECT_TRUE(c<QWidget>("xpFrame3")->isHidden());
}

// ---------------------------------------------------------------- the user's sequences

// The message boxes of one action answered as the user answers them: the first with the button of
// that caption, or with Enter when none is named, any further one with Enter. Returns the first
// box's text.
QString answerBoxes(const std::function<void()>& action, const QString& button = {}) {
    host::MessageBoxes::setScripted(false);
    QString first;
    int answered = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (answered++ == 0) {
            first = box->text();
            for (QAbstractButton* b : box->buttons())
                if (!button.isEmpty() && b->text() == button) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        }
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start();
    action();
    poll.stop();
    host::MessageBoxes::setScripted(true);
    return first;
}

// A lawyer picks one client's case, goes back to the client grid, picks another client and opens
// that client's case files: the case panel shows nothing of the first client's case, and "Guardar
// los Datos" writes only the case the user picked, by its key.
TEST_F(Clients, TheCasePanelWritesOnlyTheCaseItShowsWhenTheClientChanges) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    firm.exec(
        QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Laboral 1', 1), ('Civil 2', 2)"));
    firm.exec(
        QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado, "
                       "fechainicio, retirado, fechadevuelve) values ('PÉREZ ANA', 'Pérez c/ Fisco', 10, ?, "
                       "'Laboral 1', '2026-01-02', 0, null), ('GÓMEZ LUIS', 'Gómez s/ sucesión', 55, ?, "
                       "'Civil 2', '2025-05-05', -1, '2026-12-30')"),
        {ana, luis});
    const qint64 anaCase =
        firm.value(QStringLiteral("select autoexpediente from expediente where carpetaid = ?"), {ana})
            .toLongLong();
    const QString storedCase = QStringLiteral(
        "select numexpediente || '|' || descripcion || '|' || jusgado || '|' || retirado || '|' || "
        "coalesce(fechainicio, '') || '|' || coalesce(fechadevuelve, '') from expediente where carpetaid = "
        "?");
    const QString anaBefore = firm.value(storedCase, {ana}).toString();
    const QString luisBefore = firm.value(storedCase, {luis}).toString();
    showWindow();

    search("XPText4", QStringLiteral("pér"));
    ASSERT_EQ(gridRows("DataGrid2"), 1);
    clickRow("DataGrid2", 0);
    ASSERT_EQ(text("XPText1"), QStringLiteral("PÉREZ"));
    click("XPButton10"); // "Carpeta del Cliente"
    ASSERT_TRUE(c<QWidget>("xpBarElement2")->isVisible());
    ASSERT_EQ(gridRows("DataGrid1"), 1);
    EXPECT_TRUE(highlighted("DataGrid1").isEmpty());
    clickRow("DataGrid1", 0);
    EXPECT_EQ(highlighted("DataGrid1"), QList<int>{0});
    EXPECT_EQ(caseField("Text9"), QStringLiteral("10"));
    EXPECT_EQ(caseField("Text2"), QStringLiteral("Pérez c/ Fisco"));

    // Back to the client grid; another client is searched, picked, and its case files opened.
    click("XPButton14"); // "Salir" of the case panel
    search("XPText4", QStringLiteral("Góm"));
    ASSERT_EQ(gridRows("DataGrid2"), 1);
    clickRow("DataGrid2", 0);
    ASSERT_EQ(text("XPText1"), QStringLiteral("GÓMEZ"));
    click("XPButton10");
    ASSERT_EQ(gridRows("DataGrid1"), 1);
    EXPECT_EQ(gridText("DataGrid1", 0, 1), QStringLiteral("Gómez s/ sucesión"));
    // No case picked yet: no row highlighted, nothing of Ana's case left in the fields.
    EXPECT_TRUE(highlighted("DataGrid1").isEmpty());
    EXPECT_EQ(caseField("Text9"), QString());
    EXPECT_EQ(caseField("Text2"), QString());
    EXPECT_EQ(caseField("DataCombo3"), QString());
    click("XPButton6"); // "Guardar los Datos", answered "Sí"
    EXPECT_EQ(shownmessages::last().text,
              QStringLiteral(
                  "¡Debe seleccionar un expediente para modificar, o hacer clic en nuevo para agregar uno!"));
    EXPECT_EQ(firm.value(storedCase, {luis}).toString(), luisBefore);

    // Luis's case picked shows as stored. A search made while the panel is open turns the panel to
    // the client found, with nothing picked.
    clickRow("DataGrid1", 0);
    EXPECT_EQ(caseField("Text9"), QStringLiteral("55"));
    EXPECT_EQ(c<widgets::XpCheckBox>("xpCheckBox5")->value(), 1);
    search("XPText4", QStringLiteral("pér"));
    EXPECT_EQ(app::context().ClienteActual, QString::number(ana));
    ASSERT_EQ(gridRows("DataGrid1"), 1);
    EXPECT_EQ(gridText("DataGrid1", 0, 1), QStringLiteral("Pérez c/ Fisco"));
    EXPECT_TRUE(highlighted("DataGrid1").isEmpty());
    EXPECT_EQ(caseField("Text9"), QString());
    EXPECT_EQ(c<widgets::XpCheckBox>("xpCheckBox5")->value(), 0);
    click("XPButton6");
    EXPECT_EQ(firm.value(storedCase, {ana}).toString(), anaBefore);
    EXPECT_EQ(firm.value(storedCase, {luis}).toString(), luisBefore);

    // A change made to the case picked goes to that case alone.
    clickRow("DataGrid1", 0);
    typeInto("Text2", QStringLiteral("Pérez c/ Fisco s/ daños"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton6");
    EXPECT_EQ(firm.value(QStringLiteral("select descripcion || '|' || carpetaid from expediente where "
                                        "autoexpediente = ?"),
                         {anaCase}),
              QStringLiteral("Pérez c/ Fisco s/ daños|%1").arg(ana));
    EXPECT_EQ(firm.value(storedCase, {luis}).toString(), luisBefore);
}

// A case file's court is one of the courts list, by which its court's round and lists find it: an
// empty box, "De todos los Juzgados" or a name of no court is refused, and nothing is stored.
TEST_F(Clients, ACaseFileIsSavedOnlyWithACourtOfTheList) {
    firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Laboral 1', 4)"));
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    showWindow();
    pickByHand(ana);
    click("XPButton10"); // "Carpeta del Cliente"
    ASSERT_TRUE(c<QWidget>("xpBarElement2")->isVisible());
    click("XPButton11"); // "Nuevo Expediente"
    typeInto("Text9", QStringLiteral("12.345"));
    typeInto("Text2", QStringLiteral("Pérez c/ Fisco"));
    QLineEdit* court = c<widgets::DataCombo>("DataCombo3")->lineEdit();
    const struct {
        const char* typed;
        const char* refusal;
    } refused[] = {
        {"", "Falta el juzgado del expediente"},
        {"De todos los Juzgados", "Falta el juzgado del expediente"},
        {"Juzgado 99", "\"Juzgado 99\" no es un juzgado de la lista"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.typed);
        host::MessageBoxes::clearShown();
        typeInto(court, QString::fromLatin1(r.typed));
        QTest::keyClick(court, Qt::Key_Delete); // what the list offers beyond the typing
        click("XPButton6");                     // "Guardar los Datos"
        ASSERT_EQ(TestFirm::shownTexts().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.startsWith(QString::fromUtf8(r.refusal)))
            << qPrintable(shownmessages::at(0).text);
        EXPECT_EQ(count(QStringLiteral("select count(*) from expediente")), 0);
    }
    host::MessageBoxes::clearShown();
    typeInto(court, QStringLiteral("laboral 1"));
    click("XPButton6");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
    // The court as the list writes it, its department, and the number written with its point.
    EXPECT_EQ(firm.value(QStringLiteral("select jusgado || '|' || iddepto || '|' || numexpediente from "
                                        "expediente where carpetaid = ?"),
                         {ana}),
              QStringLiteral("Laboral 1|4|12345"));
}

// An older file may hold a court named like the name of every court, in other letter case, or two
// courts whose names differ in letter case only: a case file is stored under the court the user
// picked from the list, with that court's department, never under the court of every court.
TEST_F(Clients, ACaseFileIsStoredUnderTheCourtPickedFromTheList) {
    firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('de todos los juzgados', 3), "
                             "('Juzgado de Paz', 4), ('JUZGADO DE PAZ', 5)"));
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    showWindow();
    pickByHand(ana);
    click("XPButton10"); // "Carpeta del Cliente"
    ASSERT_TRUE(c<QWidget>("xpBarElement2")->isVisible());
    const struct {
        const char* court;
        int department;
    } picks[] = {{"de todos los juzgados", 3}, {"JUZGADO DE PAZ", 5}, {"Juzgado de Paz", 4}};
    int number = 100;
    for (const auto& p : picks) {
        SCOPED_TRACE(p.court);
        host::MessageBoxes::clearShown();
        click("XPButton11"); // "Nuevo Expediente"
        typeInto("Text9", QString::number(++number));
        typeInto("Text2", QStringLiteral("Pérez c/ Fisco"));
        app::testing::pickFromList(c<widgets::DataCombo>("DataCombo3"), QString::fromUtf8(p.court));
        ASSERT_FALSE(HasFatalFailure());
        click("XPButton6"); // "Guardar los Datos"
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
        EXPECT_EQ(firm.value(QStringLiteral("select jusgado || '|' || iddepto from expediente where "
                                            "numexpediente = ?"),
                             {number})
                      .toString()
                      .toStdString(),
                  std::string(p.court) + "|" + std::to_string(p.department));
    }
}

// "Cedulas, Oficios,Mandamiento" opens the folder of the case picked: it is enabled while a case is
// picked, and no longer once the pick is gone, after a new case is saved or the picked one deleted.
TEST_F(Clients, TheCaseFolderButtonIsEnabledOnlyWhileACaseIsPicked) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    addCase(ana, QStringLiteral("Pérez c/ Fisco"));
    addCase(ana, QStringLiteral("Pérez s/ sucesión"));
    showWindow();
    pickByHand(ana);
    click("XPButton10"); // "Carpeta del Cliente"
    ASSERT_TRUE(c<QWidget>("xpBarElement2")->isVisible());
    auto* folderButton = c<QWidget>("XPButton12");
    EXPECT_FALSE(folderButton->isEnabled()) << "no case picked yet";

    const struct {
        const char* how;
        std::function<void()> act;
        int casesAfter;
    } ways[] = {
        {"a new case saved",
         [&] {
             click("XPButton11"); // "Nuevo Expediente"
             typeInto("Text9", QStringLiteral("77"));
             typeInto("Text2", QStringLiteral("Pérez c/ Banco"));
             click("XPButton6"); // "Guardar los Datos"
         },
         3},
        {"the picked case deleted",
         [&] {
             host::MessageBoxes::scriptAnswers({host::vbYes});
             click("XPButton16"); // "Eliminar"
         },
         2},
    };
    for (const auto& way : ways) {
        clickRow("DataGrid1", 0);
        ASSERT_NE(window->pickedCase(), 0) << way.how;
        EXPECT_TRUE(folderButton->isEnabled()) << way.how;
        way.act();
        ASSERT_EQ(count(QStringLiteral("select count(*) from expediente")), way.casesAfter) << way.how;
        EXPECT_TRUE(highlighted("DataGrid1").isEmpty()) << way.how;
        EXPECT_FALSE(folderButton->isEnabled()) << way.how;
    }
}

// The client grid highlights the selected client, and the record panel shows that client: after a
// new search, a number typed, a list and "Nueva Cuenta".
TEST_F(Clients, TheRecordPanelShowsTheClientTheGridHighlights) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    const QString dirOf = QStringLiteral("select coalesce(Dir, '') from clientes where autoinscrip = ?");
    showWindow();
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);
    ASSERT_EQ(text("XPText1"), QStringLiteral("PÉREZ"));

    // A new search: its first client is the selected one, highlighted, and the panel shows it.
    search("XPText4", QStringLiteral("gó"));
    ASSERT_EQ(gridRows("DataGrid2"), 1);
    EXPECT_EQ(highlighted("DataGrid2"), QList<int>{0});
    EXPECT_EQ(ClientsWindow::memoriainscrip(), luis);
    EXPECT_EQ(text("XPText1"), QStringLiteral("GÓMEZ"));
    EXPECT_EQ(text("XPText20"), QStringLiteral("222"));
    typeInto("XPText3", QStringLiteral("Mitre 10"));
    click("XPButton4"); // "Guardar"
    EXPECT_EQ(firm.value(dirOf, {luis}).toString(), QStringLiteral("Mitre 10"))
        << qPrintable(TestFirm::shownTexts().join('\n'));
    EXPECT_EQ(firm.value(dirOf, {ana}).toString(), QString());

    // The number search runs at every digit: the first digits find nobody and leave the panel as it
    // is; the whole number shows its client.
    typeInto("XPText14", QStringLiteral("11"));
    EXPECT_EQ(gridRows("DataGrid2"), 0);
    EXPECT_EQ(text("XPText1"), QStringLiteral("GÓMEZ"));
    typeText(c<qkxp::XPText>("XPText14")->innerEdit(), QStringLiteral("1"));
    EXPECT_EQ(highlighted("DataGrid2"), QList<int>{0});
    EXPECT_EQ(text("XPText1"), QStringLiteral("PÉREZ"));
    EXPECT_EQ(ClientsWindow::memoriainscrip(), ana);

    // A list selects nobody: no row highlighted, the panel empty and locked, and "Guardar" writes
    // nothing.
    click("XPButton7"); // "Listado de Clientes"
    EXPECT_EQ(gridRows("DataGrid2"), 2);
    EXPECT_TRUE(highlighted("DataGrid2").isEmpty());
    EXPECT_EQ(ClientsWindow::memoriainscrip(), 0);
    EXPECT_EQ(text("XPText1"), QString());
    EXPECT_FALSE(c<qkxp::XPText>("XPText1")->enabledProperty());
    click("XPButton4");
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where Dir is not null")), 1);

    // A row picked, then "Nueva Cuenta": the grid highlights nothing while the new client is typed.
    clickRow("DataGrid2", 1);
    EXPECT_EQ(gridRows("DataGrid2"), 2) << "the pick shrank the list";
    EXPECT_EQ(highlighted("DataGrid2"), QList<int>{1}); // the client picked, in the list as it was
    EXPECT_EQ(text("XPText1"), QStringLiteral("GÓMEZ"));
    click("XPButton3");
    EXPECT_TRUE(highlighted("DataGrid2").isEmpty());
    typeInto("XPText1", QStringLiteral("NÚÑEZ"));
    typeInto("XPText20", QStringLiteral("333"));
    click("XPButton4");
    // The new client is listed alone, highlighted and selected, and the panel shows it.
    const qint64 nunez =
        firm.value(QStringLiteral("select autoinscrip from clientes where inscrip = '333'")).toLongLong();
    ASSERT_NE(nunez, 0);
    EXPECT_EQ(gridRows("DataGrid2"), 1);
    EXPECT_EQ(highlighted("DataGrid2"), QList<int>{0});
    EXPECT_EQ(ClientsWindow::memoriainscrip(), nunez);
    EXPECT_EQ(text("XPText13"), QStringLiteral("333"));
}

// Enter on a question before a delete that takes other records with it answers "No"; "Sí" deletes
// the case with its notices and keeps its writings, which the period search still finds.
TEST_F(Clients, EnterOnADeleteQuestionDeletesNothingAndADeletedCaseKeepsItsWritings) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 k = addCase(ana, QStringLiteral("Pérez c/ Fisco"));
    firm.exec(QStringLiteral("insert into cedula (carpetaid, expediente) values (?, ?)"), {ana, k});
    firm.exec(
        QStringLiteral("insert into oficios (oficiosid, caarpetaid, expediente) values (1, ?, ?), (2, ?, ?)"),
        {ana, k, ana, k});
    firm.exec(QStringLiteral("insert into relacionacliente (apellido, idexpediente) values ('R', ?)"), {k});
    firm.exec(
        QStringLiteral("insert into Escritos (tipo, idcuenta, expedienteid, fecha, fechamodifica) values "
                       "('Demanda', ?, ?, ?, ?)"),
        {QString::number(ana), QString::number(k), kToday, kToday});
    auto rows = [this](const char* table) {
        return count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
    };
    showWindow();
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);

    const QString clientQuestion = answerBoxes([this] { click("XPButton8"); }); // "Eliminar Cuenta", Enter
    EXPECT_TRUE(
        clientQuestion.startsWith(QStringLiteral("Esta por eliminar la cuenta de PÉREZ ANA (Nº 111).")))
        << qPrintable(clientQuestion);
    EXPECT_EQ(rows("clientes"), 1);
    EXPECT_EQ(rows("expediente"), 1);
    EXPECT_EQ(rows("cedula"), 1);
    EXPECT_EQ(ClientsWindow::memoriainscrip(), ana);

    click("XPButton10");
    clickRow("DataGrid1", 0);
    const QString caseQuestion = answerBoxes([this] { click("XPButton16"); }); // "Eliminar", Enter
    EXPECT_EQ(caseQuestion,
              QStringLiteral(
                  "Esta por eliminar el expediente Nº 10 \"Pérez c/ Fisco\". Con él se eliminarán también:"
                  "\n\n- 1 cédula\n- 2 oficios\n\n¿Continua?"));
    EXPECT_EQ(rows("expediente"), 1);
    EXPECT_EQ(rows("cedula"), 1);

    (void)answerBoxes([this] { click("XPButton16"); }, QStringLiteral("Sí"));
    EXPECT_EQ(rows("expediente"), 0);
    EXPECT_EQ(rows("cedula"), 0);
    EXPECT_EQ(rows("oficios"), 0);
    EXPECT_EQ(rows("Escritos"), 1);
    EXPECT_EQ(rows("relacionacliente"), 1);
    // The panel shows no deleted case.
    EXPECT_EQ(gridRows("DataGrid1"), 0);
    EXPECT_EQ(caseField("Text2"), QString());

    click("XPButton14");
    click("XPButton26"); // "Busqueda de Escritos por fecha": today to today
    click("XPButton27"); // "Buscar" by creation
    ASSERT_TRUE(c<QWidget>("xpFrame10")->isVisible());
    EXPECT_EQ(gridRows("DataGrid3"), 1);
    EXPECT_EQ(gridText("DataGrid3", 0, 0), QStringLiteral("Demanda"));
}

// A client's date of birth and a case's dates: a date not stored shows as an empty box, never as
// today, and saving keeps it empty; a typed date is stored; an erased one is stored as none.
TEST_F(Clients, EmptyDatesStayEmptyAndTypedDatesAreStored) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 k = addCase(ana, QStringLiteral("Pérez c/ Fisco")); // begun 02/01/2026, no return date
    const QString birth =
        QStringLiteral("select coalesce(fechana, 'ninguna') from clientes where autoinscrip = ?");
    const QString dates =
        QStringLiteral("select coalesce(fechainicio, 'ninguna') || ' ' || coalesce(fechadevuelve, "
                       "'ninguna') from expediente where autoexpediente = ?");
    showWindow();
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);
    EXPECT_TRUE(c<widgets::DatePicker>("DTPicker1")->isEmpty());
    click("XPButton4"); // "Guardar"
    EXPECT_EQ(firm.value(birth, {ana}).toString(), QStringLiteral("ninguna"));
    typeDate("DTPicker1", QStringLiteral("20/05/1975"));
    click("XPButton4");
    EXPECT_EQ(firm.value(birth, {ana}).toString(), QStringLiteral("1975-05-20"));
    typeDate("DTPicker1", QString());
    click("XPButton4");
    EXPECT_EQ(firm.value(birth, {ana}).toString(), QStringLiteral("ninguna"));

    // A new client's date of birth is unknown until typed: "Nueva Cuenta" shows it empty, and a
    // client stored without typing one has none (not the day it was entered).
    click("XPButton3"); // "Nueva Cuenta"
    EXPECT_TRUE(c<widgets::DatePicker>("DTPicker1")->isEmpty());
    typeInto("XPText1", QStringLiteral("NÚÑEZ"));
    typeInto("XPText20", QStringLiteral("333"));
    click("XPButton4");
    EXPECT_EQ(
        firm.value(QStringLiteral("select coalesce(fechana, 'ninguna') from clientes where inscrip = '333'"))
            .toString(),
        QStringLiteral("ninguna"));
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);

    click("XPButton10");
    clickRow("DataGrid1", 0);
    EXPECT_EQ(c<widgets::DatePicker>("DTPicker3")->value(), QDate(2026, 1, 2));
    EXPECT_TRUE(c<widgets::DatePicker>("DTPicker2")->isEmpty());
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton6"); // "Guardar los Datos", "Sí"
    EXPECT_EQ(firm.value(dates, {k}).toString(), QStringLiteral("2026-01-02 ninguna"));
    typeDate("DTPicker2", QStringLiteral("15/12/2026"));
    typeDate("DTPicker3", QString());
    host::MessageBoxes::scriptAnswers({host::vbYes});
    click("XPButton6");
    EXPECT_EQ(firm.value(dates, {k}).toString(), QStringLiteral("ninguna 2026-12-15"));

    // Listed again and picked again: the empty start shows empty.
    click("XPButton17"); // "Todos los expedientes"
    clickRow("DataGrid1", 0);
    EXPECT_TRUE(c<widgets::DatePicker>("DTPicker3")->isEmpty());
    EXPECT_EQ(c<widgets::DatePicker>("DTPicker2")->value(), QDate(2026, 12, 15));
}

// The writings grid highlights the first writing of a list, and the viewer shows that writing.
TEST_F(Clients, TheWritingsViewerShowsTheHighlightedWriting) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    firm.exec(
        QStringLiteral("insert into Escritos (tipo, idcuenta, fecha, fechamodifica, detalle, notasalmargen) "
                       "values ('Demanda', ?, '2026-03-01', '2026-05-01', ?, 'ver prueba'), "
                       "('Vacío', ?, '2026-04-01', '2026-04-02', null, 'sin texto')"),
        {QString::number(ana), QString::fromLatin1("{\\rtf1\\ansi Demanda de Pe\\'f1a}"),
         QString::number(ana)});
    (void)luis;
    auto* viewer = c<wordproc::WpTextControl>("WpTextControl1");
    auto* notes = c<widgets::MultiLineTextBox>("Text3");
    showWindow();
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);
    click("XPButton19"); // "Escritos del cliente"
    ASSERT_TRUE(c<QWidget>("xpFrame10")->isVisible());
    ASSERT_EQ(gridRows("DataGrid3"), 2);
    EXPECT_EQ(highlighted("DataGrid3"), QList<int>{0});
    EXPECT_TRUE(viewer->text().contains(QStringLiteral("Demanda de Peña"))) << qPrintable(viewer->text());
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("ver prueba"));

    clickRow("DataGrid3", 1);
    EXPECT_EQ(highlighted("DataGrid3"), QList<int>{1});
    EXPECT_TRUE(viewer->text().trimmed().isEmpty());
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("sin texto"));

    // Another client without writings: the list is empty and so is the viewer.
    click("XPButton21"); // "Sacar"
    search("XPText4", QStringLiteral("gó"));
    click("XPButton19");
    EXPECT_EQ(shownmessages::last().text, QStringLiteral("El Cliente no tiene escritos realizados."));
    EXPECT_EQ(gridRows("DataGrid3"), 0);
    EXPECT_TRUE(viewer->text().trimmed().isEmpty());
    EXPECT_EQ(notes->toPlainText(), QString());
}

// A writing brought over from the old system with only its plain copy (no rich text, or an empty
// one) shows that text in the viewer, without a complaint about its format.
TEST_F(Clients, TheWritingsViewerShowsThePlainCopyOfAWritingWithoutRichText) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    firm.exec(QStringLiteral("insert into Escritos (tipo, idcuenta, fecha, detalle, detalle2) values "
                             "('Demanda', ?, '2019-03-01', '', 'Demanda por daños'), "
                             "('Oficio', ?, '2019-04-01', null, 'Oficio al registro')"),
              {QString::number(ana), QString::number(ana)});
    auto* viewer = c<wordproc::WpTextControl>("WpTextControl1");
    showWindow();
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);
    host::MessageBoxes::clearShown();
    click("XPButton19"); // "Escritos del cliente"
    ASSERT_EQ(gridRows("DataGrid3"), 2);
    EXPECT_EQ(viewer->text(), QStringLiteral("Demanda por daños"));
    clickRow("DataGrid3", 1);
    EXPECT_EQ(viewer->text(), QStringLiteral("Oficio al registro"));
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
}

// ---------------------------------------------------------------- lists

TEST_F(Clients, ClientListsHoldTheirRowsInNumberOrderAndClearTheSelection) {
    addClient(QStringLiteral("C"), QStringLiteral("x"), QStringLiteral("3"), -1);
    const qint64 b = addClient(QStringLiteral("B"), QStringLiteral("x"), QStringLiteral("2"), 0);
    addClient(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"), -1);
    ClientsWindow::setMemoriainscrip(b);
    data::Recordset& rs = firm.env->rsCommand1();
    struct Case {
        int which;
        QStringList numbers;
    };
    for (const Case& k : {Case{0, {"1", "2", "3"}}, Case{1, {"1", "3"}}, Case{2, {"2"}}}) {
        window->clientListing(k.which);
        QStringList got;
        for (int r = 0; r < rs.recordCount(); ++r)
            got << rs.valueAt(r, QStringLiteral("inscrip")).toString();
        EXPECT_EQ(got, k.numbers) << k.which;
        EXPECT_EQ(ClientsWindow::memoriainscrip(), 0);
    }
    EXPECT_NE(report::Reports::openPreview(QStringLiteral("DataReport2")), nullptr);
}

// ---------------------------------------------------------------- documents folder

// The client's scanned documents are the firm's data: their folders are the user's alone, whatever
// the umask, as the rest of the data folder.
TEST_F(Clients, DocumentsFoldersAreMadeForTheUserAloneWhateverTheUmask) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    showWindow();
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);
    const mode_t before = ::umask(0);
    click("XPButton33"); // "Documentos digitalizados del cliente"
    ::umask(before);
    const QString folder = firm.dir.filePath(QStringLiteral("Documentos/%1").arg(ana));
    ASSERT_EQ(host::Launcher::openedUrls().size(), 1);
    EXPECT_EQ(host::Launcher::openedUrls().first(), QUrl::fromLocalFile(folder));
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                           QFile::WriteUser | QFile::ExeUser;
    for (const QString& path : {firm.dir.filePath(QStringLiteral("Documentos")), folder}) {
        ASSERT_TRUE(QFileInfo(path).isDir()) << qPrintable(path);
        EXPECT_EQ(QFile::permissions(path), ownerOnly) << qPrintable(path);
    }
}

// The desktop's handler starts even where nothing is set up to open a folder, and then fails
// ("no method available"): the user is told that the folder could not be opened.
TEST_F(Clients, ADocumentsFolderTheDesktopCannotOpenIsTold) {
    addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile handler(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(handler.open(QIODevice::WriteOnly));
    handler.write("#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n");
    handler.close();
    handler.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    host::Launcher::setRecording(false);

    showWindow();
    search("XPText4", QStringLiteral("pér"));
    clickRow("DataGrid2", 0);
    const qsizetype before = TestFirm::shownTexts().size();
    click("XPButton33"); // "Documentos digitalizados del cliente"
    const bool told = QTest::qWaitFor([&] { return TestFirm::shownTexts().size() > before; }, 20000);
    host::Launcher::setRecording(true, true);
    qputenv("PATH", path);
    ASSERT_TRUE(told);
    EXPECT_TRUE(TestFirm::shownTexts().value(before).startsWith(
        QStringLiteral("No se pudo abrir la carpeta del cliente en el explorador de archivos")))
        << qPrintable(TestFirm::shownTexts().value(before));
    EXPECT_EQ(TestFirm::shownTexts().size(), before + 1);
}

TEST_F(Clients, DocumentsFolderIsMadeOnDemandAndAFailureIsTold) {
    window->openDocuments();
    EXPECT_EQ(
        TestFirm::shownTexts().value(0),
        QStringLiteral("Se debe seleccionar un cliente para poder acceder a la carpeta de documentos de un "
                       "cliente"));
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    ClientsWindow::setMemoriainscrip(ana);
    window->openDocuments();
    const QString folder = firm.dir.filePath(QStringLiteral("Documentos/%1").arg(ana));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(host::Launcher::openedUrls().size(), 1);
    EXPECT_EQ(host::Launcher::openedUrls().first(), QUrl::fromLocalFile(folder));
    EXPECT_EQ(app::context().ClienteActual, QString::number(ana));

    // A file where the client's folder should be: told, nothing opened.
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));
    QFile blocker(firm.dir.filePath(QStringLiteral("Documentos/%1").arg(luis)));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ClientsWindow::setMemoriainscrip(luis);
    window->openDocuments();
    EXPECT_TRUE(shownmessages::last().text.startsWith(QStringLiteral("No se pudo crear la carpeta")));
    EXPECT_EQ(host::Launcher::openedUrls().size(), 1);
}

// ---------------------------------------------------------------- hand-offs

QWidget* fakeWindow(const QString& name, const QStringList& children) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& child : children) {
        QWidget* c = child.startsWith(QLatin1String("Label")) ? new QLabel(w) : new QWidget(w);
        c->setObjectName(child);
    }
    return w;
}

TEST_F(Clients, OpensTheCaseFolderLedgerDebtorsAndAgendaForThePickedClientAndCase) {
    const QStringList folderControls = {"XPButton13", "XPButton14", "XPButton15", "XPButton4",
                                        "XPButton6",  "Label21",    "Label20",    "Label19",
                                        "XPText9",    "XPText10",   "XPText11"};
    Modules::addWindow(QStringLiteral("Form5"),
                       [&] { return fakeWindow(QStringLiteral("Form5"), folderControls); });
    Modules::addWindow(QStringLiteral("Form3"), [] {
        return fakeWindow(QStringLiteral("Form3"),
                          {"XPButton3", "XPButton8", "XPButton10", "XPButton11", "XPButton15", "Label12"});
    });
    Modules::addWindow(QStringLiteral("Form10"), [] {
        return fakeWindow(QStringLiteral("Form10"), {"XPButton3", "XPButton8", "XPButton6", "XPButton10"});
    });
    Modules::addWindow(QStringLiteral("Form99"), [] { return fakeWindow(QStringLiteral("Form99"), {}); });

    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 k = addCase(ana, QStringLiteral("Pérez c/ Fisco"));
    addCase(ana, QStringLiteral("otro"), QStringLiteral("Z"));
    window->show();
    pick(ana);
    window->openCasePanel();
    c<widgets::DataGrid>("DataGrid1")->clickRow(0);
    ASSERT_EQ(window->pickedCase(), k);
    // A number in the box that no save stored stays out of the folder, which takes the case as stored.
    c<widgets::TextBox>("Text9")->setText(QStringLiteral("77/2026"));

    window->openCaseFolder();
    QPointer<QWidget> folder = Modules::openWindow(QStringLiteral("Form5"));
    ASSERT_TRUE(folder);
    const app::Context& ctx = app::context();
    EXPECT_EQ(ctx.ContextoCliente, 1);
    EXPECT_EQ(ctx.CarpetaVuelveAClientes, 1);
    EXPECT_EQ(ctx.ClienteActual, QString::number(ana));
    EXPECT_EQ(ctx.ExpedienteActual, k);
    EXPECT_EQ(ctx.AutosActual, QStringLiteral("Pérez c/ Fisco"));
    EXPECT_EQ(ctx.NumExpedienteActual, QStringLiteral("10"));
    EXPECT_FALSE(folder->findChild<QWidget*>(QStringLiteral("XPButton13"))->isHidden());
    EXPECT_TRUE(folder->findChild<QWidget*>(QStringLiteral("XPText11"))->isHidden());
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(c<QWidget>("xpBarElement2")->isHidden());
    folder->close();
    qapp().processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->isHidden());

    // The agenda, for the case still picked.
    window->openAgenda();
    EXPECT_EQ(ctx.AgendaDesdeCliente, 1);
    EXPECT_EQ(ctx.PrefijoTarea, QStringLiteral("Cliente: X, Autos:Pérez c/ Fisco, Tarea: "));
    EXPECT_TRUE(window->isHidden());
    window->show();

    // The ledger, for the selected client, after a search listed others.
    window->openLedger();
    QPointer<QWidget> ledger = Modules::openWindow(QStringLiteral("Form3"));
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ctx.CuentaCorrDesdePrincipal, 0);
    EXPECT_EQ(ledger->findChild<QLabel*>(QStringLiteral("Label12"))->text(),
              QStringLiteral("Cliente: PÉREZ ANA"));
    EXPECT_TRUE(ledger->findChild<QWidget*>(QStringLiteral("XPButton3"))->isHidden());
    ledger->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window->openDebtors();
    QPointer<QWidget> debtors = Modules::openWindow(QStringLiteral("Form10"));
    ASSERT_TRUE(debtors);
    EXPECT_EQ(ctx.DeudoresDesdePrincipal, 0);
    EXPECT_EQ(firm.env->rsexpediente().recordCount(), 2);
    debtors->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two cases listed again: the agenda asks for one.
    window->openAgenda();
    EXPECT_EQ(shownmessages::last().text,
              QStringLiteral("Debe seleccionar un expediente para poder asignar una tarea"));
    EXPECT_EQ(titles().last(), QStringLiteral("Informe del Sistema"));
}

TEST_F(Clients, SelectedClientOutlivesTheWindowAndTheLedgerRefusesWithoutOne) {
    Modules::addWindow(QStringLiteral("Form3"),
                       [] { return fakeWindow(QStringLiteral("Form3"), {"Label12"}); });
    window->openLedger();
    EXPECT_EQ(TestFirm::shownTexts().value(0),
              QStringLiteral("Se debe seleccionar un cliente para poder acceder a Cuenta Corriente"));
    EXPECT_EQ(titles().value(0), QStringLiteral("   Informe del sistema"));
    EXPECT_EQ(Modules::openWindow(QStringLiteral("Form3")), nullptr);

    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    pick(ana);
    window.reset();
    window = std::make_unique<ClientsWindow>();
    EXPECT_EQ(gridRows("DataGrid2"), 0);
    window->openLedger();
    EXPECT_NE(Modules::openWindow(QStringLiteral("Form3")), nullptr);
    EXPECT_EQ(app::context().ClienteActual, QString::number(ana));
    EXPECT_EQ(gridRows("DataGrid2"), 1);
}

TEST_F(Clients, MailGoesToTheClientsAddressOrTellsWhyNot) {
    firm.exec(QStringLiteral("update DatosGim set NombGinmasio = 'Estudio Quarnel'"));
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"), -1,
                                 QStringLiteral("ana@x.ar"));
    const qint64 luis = addClient(QStringLiteral("GÓMEZ"), QStringLiteral("LUIS"), QStringLiteral("222"));

    window->mailClient();
    EXPECT_EQ(TestFirm::shownTexts().value(0), QStringLiteral("¡Se debe selecionar un cliente!"));
    pick(luis);
    window->mailClient();
    EXPECT_EQ(TestFirm::shownTexts().value(1),
              QStringLiteral("El cliente no tiene email cargado en la base"));
    EXPECT_TRUE(host::Launcher::started().isEmpty());

    pick(ana);
    window->mailClient();
    const app::Context& ctx = app::context();
    EXPECT_EQ(ctx.MailPara, QStringLiteral("ana@x.ar"));
    EXPECT_EQ(ctx.MailAsunto, QStringLiteral("              Comunicado de Estudio Quarnel"));
    EXPECT_EQ(ctx.MailCuerpo, QStringLiteral(" Estimado cliente:"));
    ASSERT_EQ(host::Launcher::started().size(), 1);
    EXPECT_TRUE(host::Launcher::started().first().arguments.join(' ').contains(QStringLiteral("ana@x.ar")));

    host::Launcher::setRecording(true, false); // no mail program
    window->mailClient();
    EXPECT_EQ(shownmessages::last().text,
              QStringLiteral("Vuelva a seleccionar el cliente e intentelo de nuevo"));
}

// An address the mail sender refuses is told once, by the sender, with the address.
TEST_F(Clients, AnAddressTheSenderRefusesIsToldOnce) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"), -1,
                                 QStringLiteral("Ana Pérez <ana@x.ar>"));
    showWindow();
    pick(ana);
    host::MessageBoxes::clearShown();
    click("XPButton13");
    ASSERT_EQ(TestFirm::shownTexts().size(), 1) << qPrintable(TestFirm::shownTexts().join(" | "));
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("Ana Pérez <ana@x.ar>")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_TRUE(host::Launcher::started().isEmpty());
}

#ifdef TORVANE_WITH_ACCOUNTS
TEST_F(Clients, TheRealLedgerOpensForTheClientAndGivesTheWindowBack) {
    app::registerAccounts();
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    firm.exec(QStringLiteral(
                  "insert into cuentacorr (inscrip, detalle, monto, Estado) values (?, 'Honorarios', 100, "
                  "'I')"),
              {QString::number(ana)});
    window->show();
    pick(ana);
    window->openLedger();
    QPointer<QWidget> ledger = Modules::openWindow(QStringLiteral("Form3"));
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(ledger->findChild<QLabel*>(QStringLiteral("Label12"))->text(),
              QStringLiteral("Cliente: PÉREZ ANA"));
    EXPECT_TRUE(ledger->findChild<QWidget*>(QStringLiteral("XPButton8"))->isHidden());
    EXPECT_FALSE(ledger->findChild<QWidget*>(QStringLiteral("XPButton15"))->isHidden());
    EXPECT_EQ(firm.env->rscuentacor().recordCount(), 1);
    ledger->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ledger);
    EXPECT_FALSE(window->isHidden());
}
#endif

#ifdef TORVANE_WITH_CASEFOLDER
// With the keys: a list of one case picks it with one Down. " - URGENTE" typed after its Autos, then
// "Cedulas, Oficios, Mandamiento" pressed with Enter: the case panel asks before it goes, "Cancelar"
// ready, and Enter there keeps the panel and the typing, the folder unopened. Let go, the folder
// opens on the case as it is stored: its "Nueva Cedula" takes the stored Autos into its notes,
// never the typing that was not stored.
TEST_F(Clients, TheCaseFolderButtonAsksAboutTypingAndTakesTheStoredCase) {
    app::registerCaseFolder();
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 k = addCase(ana, QStringLiteral("Pérez c/ Fisco"));
    showWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    pick(ana);
    // "Carpeta del Cliente" pressed with Enter: the case panel comes up with the keys in it.
    auto* open = c<QWidget>("XPButton10");
    open->setFocus(Qt::TabFocusReason);
    QTest::keyClick(open, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c<QWidget>("xpBarElement2")->isVisible(); }, 5000));
    auto* cases = c<widgets::DataGrid>("DataGrid1");
    ASSERT_EQ(gridRows("DataGrid1"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cases->hasFocus(); }, 5000))
        << "the keys are not in the case list once the panel came up";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(window->pickedCase(), k) << "one Down does not pick the one case of the list";
    if (window->pickedCase() != k) QTest::keyClick(cases, Qt::Key_Down);
    ASSERT_EQ(window->pickedCase(), k);
    ASSERT_EQ(caseField("Text2"), QStringLiteral("Pérez c/ Fisco"));
    auto* autos = c<QPlainTextEdit>("Text2");
    autos->setFocus(Qt::TabFocusReason);
    QTest::keyClick(autos, Qt::Key_End, Qt::ControlModifier);
    typeText(autos, QStringLiteral(" - URGENTE"));
    const QString typed = QStringLiteral("Pérez c/ Fisco - URGENTE");
    ASSERT_EQ(caseField("Text2"), typed);

    auto* folderButton = c<QWidget>("XPButton12");
    host::MessageBoxes::clearShown();
    folderButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(folderButton, Qt::Key_Return); // the question answered with Enter
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "the folder opened over the typing, unasked";
    EXPECT_EQ(shownmessages::at(0).title, host::AppExit::unsavedTypingTitle());
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("Autos")) ||
                shownmessages::at(0).text.contains(QStringLiteral("expediente")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_EQ(shownmessages::at(0).style & 0x300, host::vbDefaultButton2) << "\"Cancelar\" is not ready";
    EXPECT_FALSE(Modules::openWindow(QStringLiteral("Form5"))) << "the folder opened on \"Cancelar\"";
    EXPECT_TRUE(c<QWidget>("xpBarElement2")->isVisible());
    EXPECT_EQ(caseField("Text2"), typed) << "\"Cancelar\" lost the typing";

    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbOK});
    folderButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(folderButton, Qt::Key_Return);
    host::MessageBoxes::scriptAnswers({});
    QPointer<QWidget> folder = Modules::openWindow(QStringLiteral("Form5"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(app::context().AutosActual, QStringLiteral("Pérez c/ Fisco"));
    // The folder's empty cédula list picked with Space brings its panel in; "Nueva Cedula" begins one.
    auto* notices = folder->findChild<widgets::DataGrid*>(QStringLiteral("DataGrid1"));
    ASSERT_TRUE(notices);
    notices->setFocus(Qt::TabFocusReason);
    QTest::keyClick(notices, Qt::Key_Space);
    auto* newNotice = folder->findChild<QWidget*>(QStringLiteral("XPButton17"));
    ASSERT_TRUE(newNotice && QTest::qWaitFor([&] { return newNotice->isVisible(); }, 5000));
    newNotice->setFocus(Qt::TabFocusReason);
    QTest::keyClick(newNotice, Qt::Key_Return);
    auto* notes = folder->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("Pérez c/ Fisco")) << "the folder took the unsaved Autos";
    EXPECT_EQ(firm.value(QStringLiteral("select descripcion from expediente where autoexpediente = ?"), {k})
                  .toString(),
              QStringLiteral("Pérez c/ Fisco"));
    folder->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Clients, TheRealCaseFolderOpensOnThePickedCaseAndGivesTheWindowBack) {
    app::registerCaseFolder();
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 k = addCase(ana, QStringLiteral("Pérez c/ Fisco"));
    const qint64 other = addCase(ana, QStringLiteral("otro"), QStringLiteral("Z"));
    firm.exec(QStringLiteral("insert into cedula (carpetaid, expediente, fechadevolucion) values (?, ?, "
                             "'2026-12-20'), (?, ?, '2026-12-21')"),
              {ana, k, ana, other});
    window->show();
    pick(ana);
    window->openCasePanel();
    c<widgets::DataGrid>("DataGrid1")->clickRow(0);
    ASSERT_EQ(window->pickedCase(), k);
    window->openCaseFolder();
    QPointer<QWidget> folder = Modules::openWindow(QStringLiteral("Form5"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(firm.env->rsceddula().recordCount(), 1); // the picked case's cédula alone
    EXPECT_FALSE(folder->findChild<QWidget*>(QStringLiteral("XPButton13"))->isHidden());
    EXPECT_TRUE(folder->findChild<QWidget*>(QStringLiteral("XPButton4"))->isHidden());
    folder->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(folder);
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(c<QWidget>("xpBarElement2")->isHidden());
}
#endif

// Two copies of the program on one data folder, each with its own window on the same client: copy
// E stores a name, then copy D, which showed the client before, stores a phone. D's save writes the
// phone alone; E's name stays, and D's panel shows it once D has saved. A field both changed keeps
// the last save. So also when another window of copy D reopened the client list in between.
TEST_F(Clients, TwoCopiesOnOneFolderNeverUndoEachOthersSaves) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QString(), QStringLiteral("30111222"));
    data::DataEnvironment other;
    ASSERT_TRUE(
        other.open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly).ok());
    showWindow();
    // Copy E's window: its own connection, its user's clicks and keys.
    const auto inCopyE = [&](const std::function<void(ClientsWindow&)>& work) {
        data::DataEnvironment::setCurrent(&other);
        {
            ClientsWindow e;
            e.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
            app::testing::typeOver(app::testing::typingLine(e, "XPText14"), QStringLiteral("30.111.222"));
            app::testing::clickRow(e.findChild<widgets::DataGrid*>(QStringLiteral("DataGrid2")), 0);
            ASSERT_EQ(e.shownClient(), ana);
            work(e);
            // "Sí" to the question that names the client's new name; what copy E was asked is its own.
            host::MessageBoxes::scriptAnswers({host::vbYes});
            app::testing::press(e, "XPButton4"); // "Guardar"
            host::MessageBoxes::scriptAnswers({});
            host::MessageBoxes::clearShown();
        }
        data::DataEnvironment::setCurrent(firm.env.get());
    };
    const auto stored = [&](const char* column) {
        return firm
            .value(QStringLiteral("select %1 from clientes where autoinscrip = ?").arg(QLatin1String(column)),
                   {ana})
            .toString();
    };
    for (const bool listReopened : {false, true}) {
        SCOPED_TRACE(listReopened ? "the client list reopened in between" : "nothing else in between");
        pickByHand(ana);
        const QString name = listReopened ? QStringLiteral("Tercera") : QStringLiteral("Segunda");
        inCopyE(
            [&](ClientsWindow& e) { app::testing::typeOver(app::testing::typingLine(e, "XPText2"), name); });
        ASSERT_EQ(stored("nombre"), name);
        if (listReopened) {
            ASSERT_TRUE(
                data::ReopenRecordset(firm.env->rsCommand1(), QStringLiteral("select * from clientes")).ok());
        }
        const QString phone = listReopened ? QStringLiteral("4444-6666") : QStringLiteral("4444-5555");
        typeInto("XPText5", phone);
        click("XPButton4");
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
        EXPECT_EQ(stored("nombre"), name) << "copy E's name is kept";
        EXPECT_EQ(stored("tel"), phone);
        EXPECT_EQ(text("XPText2"), name) << "copy D shows what is stored";
    }
    // Both change the phone: the last save stores its phone, and nothing else changes.
    pickByHand(ana);
    inCopyE([](ClientsWindow& e) {
        app::testing::typeOver(app::testing::typingLine(e, "XPText5"), QStringLiteral("111"));
    });
    typeInto("XPText5", QStringLiteral("222"));
    click("XPButton4");
    EXPECT_EQ(stored("tel"), QStringLiteral("222"));
    EXPECT_EQ(stored("nombre"), QStringLiteral("Tercera"));
}

// A name is stored as typed, however long: the column has no length of its own, and a box that
// stopped at fifty letters stored another name without a word.
TEST_F(Clients, ALongNameIsStoredWhole) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("30111222"));
    showWindow();
    pickByHand(ana);
    const QString name = QStringLiteral("María de los Ángeles del Carmen Inmaculada Concepción Rosario");
    const QString surname = QStringLiteral("Fernández de la Peña y Gutiérrez de los Santos Montenegro");
    const QString street =
        QStringLiteral("Avenida Presidente Hipólito Yrigoyen 1234, piso 5, departamento B, "
                       "entre Belgrano y Moreno");
    ASSERT_GT(name.size(), 50);
    typeInto("XPText2", name);
    typeInto("XPText1", surname);
    typeInto("XPText3", street);
    EXPECT_EQ(text("XPText2"), name);
    host::MessageBoxes::scriptAnswers({host::vbYes}); // the question naming the client's new name
    click("XPButton4");
    EXPECT_EQ(
        firm.value(QStringLiteral("select nombre from clientes where autoinscrip = ?"), {ana}).toString(),
        name);
    EXPECT_EQ(
        firm.value(QStringLiteral("select apellido from clientes where autoinscrip = ?"), {ana}).toString(),
        surname);
    EXPECT_EQ(firm.value(QStringLiteral("select Dir from clientes where autoinscrip = ?"), {ana}).toString(),
              street);
}

// A client of an older file numbered without a document ("A0007", Doc.Num 0 or empty) is edited like
// any other and keeps its number; the number box goes on showing what is stored. A new client still
// needs its document, and that refusal leaves the boxes as they were.
TEST_F(Clients, AnOlderClientWithoutADocumentIsEditedAndKeepsItsNumber) {
    firm.exec(
        QStringLiteral("insert into clientes (inscrip, apellido, docnum) values ('A0007', 'ROCA', '0'), "
                       "('A0008', 'SOSA', null)"));
    showWindow();
    for (const char* number : {"A0007", "A0008"}) {
        SCOPED_TRACE(number);
        host::MessageBoxes::clearShown();
        typeInto("XPText14", QString::fromLatin1(number));
        ASSERT_EQ(gridRows("DataGrid2"), 1);
        clickRow("DataGrid2", 0);
        EXPECT_EQ(text("XPText13"), QString::fromLatin1(number));
        typeInto("XPText3", QStringLiteral("Mitre 10"));
        click("XPButton4");
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
        EXPECT_EQ(
            count(QStringLiteral("select count(*) from clientes where inscrip = ? and Dir = 'Mitre 10'"),
                  {QString::fromLatin1(number)}),
            1);
        EXPECT_EQ(text("XPText13"), QString::fromLatin1(number));
    }
    // A document typed now becomes the client's number, as for every client.
    typeInto("XPText20", QStringLiteral("DNI 30.111.222"));
    click("XPButton4");
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where inscrip = '30111222' and docnum = "
                                   "'30111222' and apellido = 'SOSA' and doct = 'DNI'")),
              1);
    EXPECT_EQ(text("XPText13"), QStringLiteral("30111222"));

    typeNewClient(QStringLiteral("0"));
    typeInto("XPText13", QStringLiteral("99"));
    click("XPButton4");
    EXPECT_EQ(TestFirm::shownTexts(),
              QStringList{QStringLiteral("falta agregar al formulario el numero de ficha de inscripcion")});
    EXPECT_EQ(text("XPText13"), QStringLiteral("99"));
    EXPECT_EQ(text("XPText20"), QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 2);
}

// A number written with a point at its end, with "Nº" before it, or with a slash and more after it
// is no other client: the first two are read as the number, the last refused with the number to
// type. The number search reads them the same.
TEST_F(Clients, ANumberWrittenWithMarksAroundItIsNoNewClient) {
    addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("30111222"));
    showWindow();
    const struct {
        const char* typed;
        const char* told; // the message shown, in part
    } cases[] = {
        {"30.111.222.", "Ya existe en base la ficha de inscripcion"},
        {"Nº 30.111.222", "Ya existe en base la ficha de inscripcion"},
        {"DNI 30111222.", "Ya existe en base la ficha de inscripcion"},
        {"30111222/1", "escriba sólo el número, por ejemplo 30111222"},
        {"30.111.222/2", "escriba sólo el número, por ejemplo 30111222"},
        {"sin documento", "no es un número de documento"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeNewClient(QString::fromUtf8(c.typed));
        click("XPButton4");
        ASSERT_EQ(TestFirm::shownTexts().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.contains(QString::fromUtf8(c.told), Qt::CaseInsensitive))
            << qPrintable(shownmessages::at(0).text);
        EXPECT_EQ(text("XPText20"), QString::fromUtf8(c.typed)) << "the box keeps what was typed";
        EXPECT_EQ(count(QStringLiteral("select count(*) from clientes")), 1);
    }
    for (const char* typed : {"30.111.222.", "Nº 30.111.222", "N° 30111222", "DNI 30.111.222"}) {
        typeInto("XPText14", QString::fromUtf8(typed));
        EXPECT_EQ(gridRows("DataGrid2"), 1) << typed;
    }
    // "Nº" before a new number stores the number alone.
    typeNewClient(QStringLiteral("Nº 27.345.678"));
    click("XPButton4");
    EXPECT_TRUE(host::MessageBoxes::shown().isEmpty()) << qPrintable(TestFirm::shownTexts().join('\n'));
    EXPECT_EQ(count(QStringLiteral("select count(*) from clientes where inscrip = '27345678' and docnum = "
                                   "'27345678'")),
              1);
}

// The court's number of a case file is read as the user writes it: "5.001" is 5001; what stays
// ambiguous is refused with a number the box takes.
TEST_F(Clients, ACaseNumberIsReadAsTheUserWritesIt) {
    const qint64 ana = addClient(QStringLiteral("PÉREZ"), QStringLiteral("ANA"), QStringLiteral("111"));
    const qint64 picked = addCase(ana, QStringLiteral("Pérez c/ Fisco"));
    showWindow();
    pickByHand(ana);
    click("XPButton10"); // "Carpeta del Cliente"
    const struct {
        const char* typed;
        qint64 stored; // -1: refused
        const char* told;
    } cases[] = {
        {"5.001", 5001, nullptr},          {"Nº 5.002", 5002, nullptr},
        {"5003.", 5003, nullptr},          {"5001/2023", -1, "por ejemplo 5001"},
        {"5,001", -1, "por ejemplo 5001"}, {"cinco", -1, "por ejemplo 5.001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const qint64 before =
            firm.value(QStringLiteral("select numexpediente from expediente where autoexpediente = ?"),
                       {picked})
                .toLongLong();
        host::MessageBoxes::scriptAnswers({host::vbOK}); // a number refused before, still typed, let go
        clickRow("DataGrid1", 0);
        host::MessageBoxes::clearShown();
        typeInto("Text9", QString::fromUtf8(c.typed));
        host::MessageBoxes::scriptAnswers({host::vbYes});
        click("XPButton6"); // "Guardar los Datos"
        const qint64 number =
            firm.value(QStringLiteral("select numexpediente from expediente where autoexpediente = ?"),
                       {picked})
                .toLongLong();
        if (c.stored < 0) {
            ASSERT_EQ(TestFirm::shownTexts().size(), 1);
            EXPECT_TRUE(shownmessages::at(0).text.contains(QString::fromUtf8(c.told)))
                << qPrintable(shownmessages::at(0).text);
            EXPECT_EQ(number, before) << "nothing written";
            continue;
        }
        EXPECT_EQ(number, c.stored);
    }
    EXPECT_EQ(
        firm.value(QStringLiteral("select numexpediente from expediente where autoexpediente = ?"), {picked})
            .toLongLong(),
        5003);
}

#ifdef CLIENTS_COPY_PROGRAM
// Two copies of the program on one data folder add the same client numbers at once, each through
// its client window: every number is stored once, the copy that comes second to a number is told
// that it is taken, and neither sees a database error.
TEST(TwoCopies, AddingTheSameClientNumbersAtOnceStoresEachNumberOnce) {
    qapp();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quarnel.db"));
    {
        data::DataEnvironment env;
        ASSERT_TRUE(env.open(path).ok());
    }
    constexpr int kNumbers = 200;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (const char* name : {"PRIMERA", "SEGUNDA"}) {
        auto copy = std::make_unique<QProcess>();
        copy->setProgram(QStringLiteral(CLIENTS_COPY_PROGRAM));
        copy->setArguments({path, QStringLiteral("1"), QString::number(kNumbers), QString::fromLatin1(name)});
        copies.push_back(std::move(copy));
    }
    // Both copies up with their windows, then they begin together.
    for (auto& copy : copies) {
        copy->start();
        ASSERT_TRUE(copy->waitForStarted(60000));
    }
    for (auto& copy : copies) {
        while (!copy->canReadLine())
            ASSERT_TRUE(copy->waitForReadyRead(120000)) << qPrintable(copy->readAllStandardError());
        ASSERT_EQ(copy->readLine().trimmed(), QByteArray("listo"));
    }
    QFile go(path + QStringLiteral(".go"));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    int added = 0;
    for (auto& copy : copies) {
        ASSERT_TRUE(testtime::ended(*copy));
        const QString err = QString::fromLocal8Bit(copy->readAllStandardError());
        ASSERT_EQ(copy->exitStatus(), QProcess::NormalExit) << qPrintable(err);
        ASSERT_EQ(copy->exitCode(), 0) << qPrintable(err);
        const QString out = QString::fromLocal8Bit(copy->readAllStandardOutput()).trimmed();
        const QStringList words = out.split(QLatin1Char(' '));
        ASSERT_EQ(words.size(), 6) << qPrintable(out);
        const int a = words[1].toInt(), refused = words[3].toInt(), errors = words[5].toInt();
        EXPECT_EQ(errors, 0) << qPrintable(err);
        EXPECT_EQ(a + refused, kNumbers) << qPrintable(out);
        added += a;
    }
    EXPECT_EQ(added, kNumbers);
    data::DataEnvironment env;
    ASSERT_TRUE(env.open(path).ok());
    QVariant rows, numbers;
    ASSERT_TRUE(env.queryValue(QStringLiteral("select count(*) from clientes"), {}, &rows).ok());
    ASSERT_TRUE(
        env.queryValue(QStringLiteral("select count(distinct inscrip) from clientes"), {}, &numbers).ok());
    EXPECT_EQ(rows.toInt(), kNumbers);
    EXPECT_EQ(numbers.toInt(), kNumbers);
}
#endif

TEST(ClientStore, PrefixPatternsKeepWildcardsAsText) {
    EXPECT_EQ(app::clients::prefixPattern(QStringLiteral("o'bri")), QStringLiteral("O'BRI%"));
    EXPECT_EQ(app::clients::prefixPattern(QStringLiteral("50%_a!")), QStringLiteral("50!%!_A!!%"));
    EXPECT_EQ(app::clients::prefixPattern(QString()), QStringLiteral("%"));
    EXPECT_EQ(app::clients::taskPrefix(QVariant(), QVariant()), QStringLiteral("Cliente: , Autos:, Tarea: "));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
