// Typing into a data window that no save of it has stored, and the program's exits: the tray's
// "Salir" names every such window, and the boxes, in one question before anything closes;
// "Cancelar" keeps the program, the window and what was typed; the exit stores nothing; once the
// window's own save has stored the typing, the exit asks nothing about it. One table of the windows
// that keep records, each used as its user does: the record picked, keys typed into its boxes, the
// save clicked, what was stored read back from the database.

#include "ProgramWindows.h"

#include "../../testsupport/UserHand.h"
#include "XPButton.h"
#include "XPText.h"
#include "agenda/AgendaWindow.h"
#include "forms/DesignedWindow.h"
#include "forms/TypingWatch.h"
#include "host/ClickKeys.h"
#include "host/Services.h"
#include "uicontrols/windowskin/SkinTitleBar.h"
#include "widgets/DataControls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using app::testing::fromRegistry;
using app::testing::ProgramFirm;
using app::testing::TestFirm;

namespace {

const QDate kToday(2026, 3, 10);

struct Firm : ProgramFirm {
    Firm() { host::Clock::set(QDateTime(kToday, QTime(10, 0))); }
};

using app::testing::typeInto;

using app::testing::clickRow;

// The agenda's icon menu, as its right click opens it, and a click on its "Salir": the exit every
// other exit of the program asks as.
void trayExit() {
    auto* agenda = qobject_cast<agenda::AgendaWindow*>(fromRegistry("Form99"));
    ASSERT_TRUE(agenda);
    QMenu* menu = agenda->trayMenu();
    menu->popup(QPoint(900, 700));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QAction* salir = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Salir")) salir = a;
    ASSERT_TRUE(salir);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(salir).center());
}

// What a box shows.
QString textOf(const QWidget* box) {
    if (const auto* themed = qobject_cast<const qkxp::XPText*>(box)) return themed->text();
    if (const auto* line = qobject_cast<const QLineEdit*>(box)) return line->text();
    if (const auto* lines = qobject_cast<const QPlainTextEdit*>(box)) return lines->toPlainText();
    return {};
}

// The exit's question about typing, when one was shown.
QString typingQuestion() {
    for (const host::ShownMessage& m : host::MessageBoxes::shown())
        if (m.title == host::AppExit::unsavedTypingTitle()) return m.text;
    return {};
}

struct Typed {
    const char* box;
    QString text;
    QString caption; // as the exit's question names the box
};

struct WindowCase {
    const char* design;
    const char* title;                  // as the question names the window
    std::function<void(Firm&)> prepare; // rows and the program's context before the window opens
    std::function<QWidget*()> open;     // none: the design's window, from the registry
    std::function<void(QWidget&)> pick; // the record the user picks first
    std::vector<Typed> typed;
    const char* save;
    QList<host::MsgResult> saveAnswers; // the save's own questions
    QString storedSql;                  // what the save stored, read back
    QString stored;
    // The window's own way out: its "Salir" button, or none for a window closed by its title bar's
    // close box; the agenda's close box only sends it to the tray, typing and all.
    const char* salir = "XPButton9";
};

const std::vector<WindowCase>& windowCases() {
    static const std::vector<WindowCase> cases = {
        {"Form2",
         "Clientes",
         [](Firm& f) {
             f.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values "
                                   "('111', 'PÉREZ', 'ANA', '111')"));
         },
         nullptr,
         [](QWidget& w) {
             typeInto(w, "XPText14", QStringLiteral("111")); // "Busqueda por Cuenta"
             clickRow(w, "DataGrid2", 0);
         },
         {{"XPText5", QStringLiteral("4555-1234"), QStringLiteral("Telefono")}},
         "XPButton4",
         {},
         QStringLiteral("select tel from clientes where inscrip = '111'"),
         QStringLiteral("4555-1234")},
        {"Form5",
         "Carpeta",
         [](Firm& f) {
             f.exec(QStringLiteral("insert into jusgado (juzgado) values ('Juzgado 1')"));
             f.exec(QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, "
                                   "jusgado) values ('PEÑA ANA', 'Peña c/ Gómez', 1234, 7, 'Juzgado 1')"));
             f.exec(QStringLiteral("insert into cedula (cedulaid, carpetaid, expediente, jusgado, notas) "
                                   "values (120, 7, 1, 'Juzgado 1', 'vencida')"));
             auto& c = app::context();
             c.ContextoCliente = 1;
             c.CarpetaVuelveAClientes = 1;
             c.ClienteActual = QStringLiteral("7");
             c.ExpedienteActual = 1;
             c.NumExpedienteActual = QStringLiteral("1234");
         },
         nullptr,
         [](QWidget& w) { clickRow(w, "DataGrid1", 0); },
         {{"XPText1", QStringLiteral("121"), QStringLiteral("Numero de Cedula")}},
         "XPButton13",
         {host::vbYes},
         QStringLiteral("select cedulaid from cedula"),
         QStringLiteral("121"),
         nullptr},
        {"Form3",
         "Cuenta Corriente",
         [](Firm&) { app::context().ClienteActual = QStringLiteral("5"); },
         nullptr,
         nullptr,
         {{"XPText2", QStringLiteral("Honorarios"), QStringLiteral("Detalle de la deuda")},
          {"XPText3", QStringLiteral("1500"), QStringLiteral("Monto de la deuda")}},
         "XPButton1",
         {},
         QStringLiteral("select detalle || ' ' || monto from cuentacorr"),
         QStringLiteral("Honorarios 1500.0")},
        {"Form11",
         "Cuenta Corriente de Deudores",
         [](Firm&) {
             app::context().CCDeudorDesdePrincipal = 0;
             app::context().DeudorActual = 5;
         },
         nullptr,
         nullptr,
         {{"XPText2", QStringLiteral("Honorarios"), QStringLiteral("Detalle de la deuda")},
          {"XPText3", QStringLiteral("1500"), QStringLiteral("Monto de la deuda")}},
         "XPButton1",
         {},
         QStringLiteral("select detalle || ' ' || monto from deudacuentacorriente"),
         QStringLiteral("Honorarios 1500.0")},
        {"Form4",
         "Compras",
         nullptr,
         nullptr,
         nullptr,
         {{"XPText2", QStringLiteral("Resmas A4"), QStringLiteral("Detalle de la Compra")},
          {"XPText3", QStringLiteral("1500"), QStringLiteral("Monto de la Compra")}},
         "XPButton1",
         {},
         QStringLiteral("select detalle || ' ' || monto from gastos"),
         QStringLiteral("Resmas A4 1500.0")},
        {"Form9",
         "Pagos Parciales",
         [](Firm& f) {
             f.exec(QStringLiteral(
                 "insert into cuentacorr (inscrip, anno, detalle, monto, fecha, emision, Estado) "
                 "values ('5', 2026, 'Honorarios', 3000, '2026-02-05', 1, 'I')"));
             app::context().ClienteActual = QStringLiteral("5");
         },
         nullptr,
         [](QWidget& w) { clickRow(w, "DataGrid1", 0); },
         {{"XPText2", QStringLiteral("500"), QStringLiteral("Monto Pagado")}},
         "XPButton12",
         {},
         QStringLiteral("select monto from pagosparcial"),
         QStringLiteral("500")},
        {"Form12",
         "Pagos Parciales en Cuenta Corriente Deudor",
         [](Firm& f) {
             f.exec(QStringLiteral(
                 "insert into deudacuentacorriente (inscrip, anno, detalle, monto, fecha, emision, Estado) "
                 "values ('5', 2026, 'Honorarios', 3000, '2026-02-05', 1, 'I')"));
             app::context().DeudorActual = 5;
         },
         nullptr,
         [](QWidget& w) { clickRow(w, "DataGrid1", 0); },
         {{"XPText2", QStringLiteral("500"), QStringLiteral("Monto Pagado")}},
         "XPButton12",
         {},
         QStringLiteral("select monto from pagosparcial"),
         QStringLiteral("500")},
        {"Form10",
         "Deudores",
         [](Firm& f) {
             f.exec(QStringLiteral("insert into deudaclientes (autocliente, apellido, nombre) values "
                                   "('3', 'Acosta', 'Eva')"));
             app::context().DeudoresDesdePrincipal = 0;
             app::context().ClienteActual = QStringLiteral("3");
         },
         nullptr,
         [](QWidget& w) { clickRow(w, "DataGrid2", 0); },
         {{"XPText5", QStringLiteral("4411"), QStringLiteral("Telefono")}},
         "XPButton4",
         {},
         QStringLiteral("select tel from deudaclientes"),
         QStringLiteral("4411")},
        {"Form6",
         "Panel de Control",
         nullptr,
         nullptr,
         [](QWidget& w) { app::testing::press(w, "XPButton1"); }, // "Datos del Estudio"
         {{"txtTel", QStringLiteral("4222-0000"), QStringLiteral("Telefono")}},
         "XPButton5",
         {},
         QStringLiteral("select Tel from DatosGim"),
         QStringLiteral("4222-0000"),
         nullptr},
        {"Form99",
         "Agenda",
         nullptr,
         nullptr,
         nullptr,
         {{"Text1", QStringLiteral("Llamar al perito"), QString()}},
         "ButtonColocar",
         {},
         QStringLiteral("select nota from agenda"),
         QStringLiteral("Llamar al perito"),
         ""},
    };
    return cases;
}

// The window of a case shown as its opener shows it, its record picked.
QWidget* openCase(Firm& firm, const WindowCase& c) {
    if (c.prepare) c.prepare(firm);
    QWidget* w = c.open ? c.open() : fromRegistry(c.design);
    if (!w) return nullptr;
    app::Modules::show(w, nullptr);
    if (!QTest::qWaitForWindowExposed(w)) return nullptr;
    QApplication::setActiveWindow(w);
    if (c.pick) c.pick(*w);
    return w;
}

// The window of a case opened and its record picked, the case's text typed into its boxes; `stored`
// takes what the case's save would change, as the file held it before the typing.
QWidget* openAndType(Firm& firm, const WindowCase& c, QVariant* stored) {
    QWidget* w = openCase(firm, c);
    if (!w) return nullptr;
    *stored = firm.value(c.storedSql);
    for (const Typed& t : c.typed)
        typeInto(*w, t.box, t.text);
    return w;
}

} // namespace

// Each window: what the user typed is named by the exit's question; "Cancelar" keeps it all and
// stores nothing; the window's own save stores it, and the next exit asks nothing about it.
TEST(UnsavedTyping, EveryExitNamesTheTypingAWindowHasNotStored) {
    for (const WindowCase& c : windowCases()) {
        SCOPED_TRACE(c.design);
        Firm firm;
        QVariant before;
        QWidget* w = openAndType(firm, c, &before);
        ASSERT_TRUE(w) << "the window did not open";
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // The tray's "Salir", answered "Cancelar".
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbCancel});
        trayExit();
        const QString question = typingQuestion();
        ASSERT_FALSE(question.isEmpty())
            << "the exit did not ask about the typing: " << TestFirm::shownTexts().join(" / ").toStdString();
        QStringList captions;
        for (const Typed& t : c.typed)
            if (!t.caption.isEmpty()) captions << t.caption;
        const QString line = captions.isEmpty() ? QString::fromLatin1(c.title)
                                                : QString::fromLatin1(c.title) + QStringLiteral(": ") +
                                                      captions.join(QStringLiteral(", "));
        EXPECT_TRUE(question.contains(QStringLiteral("\r\n    ") + line + QStringLiteral("\r\n")))
            << question.toStdString();
        EXPECT_FALSE(host::AppExit::requested()) << "the program ended";
        EXPECT_TRUE(w->isVisible()) << "the window closed";
        for (const Typed& t : c.typed)
            EXPECT_EQ(textOf(w->findChild<QWidget*>(QString::fromLatin1(t.box))), t.text)
                << t.box << " lost what was typed";
        EXPECT_EQ(firm.value(c.storedSql), before) << "the exit stored the typing";

        // The window's own save stores it: the exit asks nothing more and ends the program.
        host::MessageBoxes::scriptAnswers(c.saveAnswers);
        app::testing::press(*w, c.save);
        EXPECT_EQ(firm.value(c.storedSql).toString(), c.stored)
            << TestFirm::shownTexts().join(" / ").toStdString();
        EXPECT_EQ(static_cast<app::DesignedWindow*>(w)->unsavedTyping(), QStringList());
        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({});
        trayExit();
        EXPECT_EQ(typingQuestion(), QString());
        EXPECT_TRUE(host::AppExit::requested()) << TestFirm::shownTexts().join(" / ").toStdString();
    }
}

// Each window, typed into: every button it shows, pressed with Enter and every question it brings
// answered with Enter (its ready button), leaves the typing where the user typed it, in sight and
// still asked about: a button that brings up another panel or window over it asks first, as a pick
// does, and Enter there keeps it. The window's saves are left out, and a button that stores the
// boxes as it works (the firm's logo) keeps the typing in the file.
TEST(UnsavedTyping, NoButtonTakesTheTypingAwayUnasked) {
    int pressed = 0;
    for (const WindowCase& c : windowCases()) {
        SCOPED_TRACE(c.design);
        QStringList saves;
        for (const app::RecordPanel& panel : app::recordPanelsOf(QString::fromLatin1(c.design)))
            saves += panel.savedBy;
        QStringList buttons;
        {
            Firm firm;
            QVariant before;
            QWidget* w = openAndType(firm, c, &before);
            ASSERT_TRUE(w) << "the window did not open";
            for (QWidget* b : w->findChildren<QWidget*>())
                if (host::pressedByEnter(b) && b->isVisible() && b->isEnabled() &&
                    !b->objectName().isEmpty() && (b->focusPolicy() & Qt::TabFocus) &&
                    !saves.contains(b->objectName()))
                    buttons << b->objectName();
        }
        for (const QString& name : buttons) {
            SCOPED_TRACE(name.toStdString());
            Firm firm;
            QVariant before;
            QPointer<QWidget> w = openAndType(firm, c, &before);
            ASSERT_TRUE(w) << "the window did not open";
            auto* window = static_cast<app::DesignedWindow*>(w.data());
            const QStringList typing = window->unsavedTyping();
            ASSERT_FALSE(typing.isEmpty());
            QWidget* button = w->findChild<QWidget*>(name);
            if (!button || !button->isVisible() || !button->isEnabled()) continue;
            const auto* themed = qobject_cast<qkxp::XPButton*>(button);
            const QString caption = themed ? themed->caption().simplified() : QString();
            host::MessageBoxes::clearShown();
            host::MessageBoxes::scriptAnswers({});
            // A dialog the button brings up modally (a file to pick) is closed as Escape closes it.
            QTimer closer;
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            });
            closer.start(20);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
            closer.stop();
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
            ++pressed;
            ASSERT_TRUE(w) << "the window went";
            // A button that stores the boxes as it does its work (the firm's logo, stored with the
            // firm's data) keeps the typing in the file: nothing is lost.
            if (firm.value(c.storedSql).toString() == c.stored && before.toString() != c.stored) continue;
            EXPECT_EQ(firm.value(c.storedSql), before)
                << "Enter on " << qPrintable(name) << " stored part of it";
            QStringList lost;
            for (const Typed& t : c.typed) {
                QWidget* box = w->findChild<QWidget*>(QString::fromLatin1(t.box));
                if (!box || !box->isVisible() || textOf(box) != t.text) lost << QString::fromLatin1(t.box);
            }
            EXPECT_TRUE(w->isVisible() && lost.isEmpty())
                << "Enter on " << qPrintable(name) << " «" << qPrintable(caption) << "» took the typing "
                << (w->isVisible() ? "out of sight or out of its boxes" : "away with the window") << " ("
                << qPrintable(lost.join(QStringLiteral(", ")))
                << "); questions: " << qPrintable(TestFirm::shownTexts().join(QStringLiteral(" / ")));
            EXPECT_EQ(window->unsavedTyping(), typing) << "Enter on " << qPrintable(name);
            for (QWidget* shown : QApplication::topLevelWidgets())
                if (shown != w && shown->isVisible() && shown->windowType() != Qt::ToolTip &&
                    shown->windowType() != Qt::Popup && shown->objectName() != QLatin1String("besideNote"))
                    shown->hide();
        }
    }
    EXPECT_GE(pressed, 40);
}

// What is not typing into the record is never asked about: a search typed and a record picked,
// a box typed back to what it held, a record picked again over the typing, a save refused.
TEST(UnsavedTyping, OnlyWhatDiffersFromTheRecordShownIsAskedAbout) {
    const WindowCase& clients = windowCases().front();
    const std::pair<const char*, std::function<void(QWidget&)>> steps[] = {
        {"a search typed and a client picked", [](QWidget&) {}},
        {"a box typed back to what it held",
         [](QWidget& w) {
             typeInto(w, "XPText5", QStringLiteral("999"));
             typeInto(w, "XPText5", QString());
         }},
        {"the client picked again over the typing, which the pick's question let go",
         [](QWidget& w) {
             typeInto(w, "XPText5", QStringLiteral("999"));
             host::MessageBoxes::scriptAnswers({host::vbOK});
             clickRow(w, "DataGrid2", 0);
             EXPECT_NE(typingQuestion(), QString()) << "the pick dropped the typing unasked";
         }},
        {"a related client searched in the case panel",
         [](QWidget& w) {
             app::testing::press(w, "XPButton10");          // "Carpeta del Cliente"
             typeInto(w, "XPText18", QStringLiteral("Go")); // "Apellido" of the related clients' search
             typeInto(w, "XPText17", QStringLiteral("Lu")); // "Nombre"
         }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        Firm firm;
        QWidget* w = openCase(firm, clients);
        ASSERT_TRUE(w);
        step(*w);
        EXPECT_EQ(static_cast<app::DesignedWindow*>(w)->unsavedTyping(), QStringList());
        host::MessageBoxes::clearShown();
        trayExit();
        EXPECT_EQ(typingQuestion(), QString());
        EXPECT_TRUE(host::AppExit::requested());
    }
    // A save the window refuses stores nothing: the typing is still asked about.
    Firm firm;
    QWidget* w = openCase(firm, clients);
    ASSERT_TRUE(w);
    firm.exec(QStringLiteral("insert into clientes (inscrip, apellido, nombre, docnum) values "
                             "('222', 'GÓMEZ', 'LUIS', '222')"));
    typeInto(*w, "XPText5", QStringLiteral("4555-1234"));
    typeInto(*w, "XPText20", QStringLiteral("222")); // another client's number
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes}); // "Sí" to the question naming the new number
    app::testing::press(*w, "XPButton4");
    ASSERT_TRUE(TestFirm::shownTexts().contains(QStringLiteral("Ya existe en base la ficha de inscripcion")))
        << TestFirm::shownTexts().join(" / ").toStdString();
    EXPECT_EQ(static_cast<app::DesignedWindow*>(w)->unsavedTyping(),
              QStringList({QStringLiteral("Doc.Num"), QStringLiteral("Telefono")}));
}

// A save stores the panel it belongs to: a case file saved in Clientes leaves the client's phone,
// typed and not saved, still asked about.
TEST(UnsavedTyping, ASaveStoresOnlyThePanelItBelongsTo) {
    const WindowCase& clients = windowCases().front();
    Firm firm;
    firm.exec(QStringLiteral("insert into jusgado (juzgado) values ('Laboral 1')"));
    QWidget* w = openCase(firm, clients);
    ASSERT_TRUE(w);
    typeInto(*w, "XPText5", QStringLiteral("4555-1234"));
    app::testing::press(*w, "XPButton10"); // "Carpeta del Cliente"
    app::testing::press(*w, "XPButton11"); // "Nuevo Expediente"
    typeInto(*w, "Text9", QStringLiteral("12.345"));
    typeInto(*w, "Text2", QStringLiteral("Perez c/ Fisco"));
    QLineEdit* court = w->findChild<widgets::DataCombo*>(QStringLiteral("DataCombo3"))->lineEdit();
    QTest::mouseClick(court, Qt::LeftButton, {}, court->rect().center());
    QTest::keyClicks(court, QStringLiteral("Laboral 1"));
    QTest::keyClick(court, Qt::Key_Delete); // what the list offers beyond the typing
    EXPECT_EQ(static_cast<app::DesignedWindow*>(w)->unsavedTyping().size(), 4);
    app::testing::press(*w, "XPButton6"); // "Guardar los Datos" of the case file
    ASSERT_EQ(firm.value(QStringLiteral("select count(*) from expediente")).toInt(), 1)
        << TestFirm::shownTexts().join(" / ").toStdString();
    EXPECT_EQ(static_cast<app::DesignedWindow*>(w)->unsavedTyping(), QStringList{QStringLiteral("Telefono")});
}

// "Aceptar" on the question ends the program without storing what was typed.
TEST(UnsavedTyping, LeavingTheTypingEndsTheProgramAndStoresNothing) {
    const WindowCase& clients = windowCases().front();
    Firm firm;
    QWidget* w = openCase(firm, clients);
    ASSERT_TRUE(w);
    typeInto(*w, "XPText5", QStringLiteral("4555-1234"));
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbOK});
    trayExit();
    EXPECT_NE(typingQuestion(), QString());
    EXPECT_TRUE(host::AppExit::requested()) << "the program did not end";
    EXPECT_TRUE(firm.value(clients.storedSql).isNull()) << "the exit stored the typing";
    // The question was asked once, however many times the exit asks before it ends.
    int asked = 0;
    for (const host::ShownMessage& m : host::MessageBoxes::shown())
        asked += m.title == host::AppExit::unsavedTypingTitle() ? 1 : 0;
    EXPECT_EQ(asked, 1);
}

// Every panel and button the table of records names is a control of that window's design.
TEST(UnsavedTyping, TheRecordPanelsNameControlsOfTheirWindows) {
    Firm firm;
    for (const QString& design : app::designsWithRecords()) {
        SCOPED_TRACE(design.toStdString());
        QWidget* w = fromRegistry(design.toLatin1().constData());
        ASSERT_TRUE(w);
        ASSERT_EQ(w->objectName(), design);
        for (const app::RecordPanel& panel : app::recordPanelsOf(design)) {
            ASSERT_FALSE(panel.boxes.isEmpty());
            ASSERT_FALSE(panel.savedBy.isEmpty());
            for (const QString& name : panel.boxes + panel.savedBy)
                EXPECT_TRUE(w->findChild<QWidget*>(name)) << name.toStdString();
        }
    }
}

namespace {

// The windows of the registry that hold boxes and keep no record of the firm's: what is typed there
// is stored nowhere, or asked about by the window itself.
const QHash<QString, const char*>& keepNoRecord() {
    static const QHash<QString, const char*> windows = {
        {QStringLiteral("proboga"), "the severance sheet computes from its figures and stores none"},
        {QStringLiteral("frmMDIParent"), "the editor asks about its own documents"},
    };
    return windows;
}

// Whether the window holds a box the user types or picks a value in.
bool holdsBoxes(const QWidget* w) {
    for (const QWidget* c : w->findChildren<QWidget*>())
        if (qobject_cast<const QLineEdit*>(c) || qobject_cast<const QPlainTextEdit*>(c)) return true;
    return false;
}

} // namespace

// Every window of the registry with boxes is watched, its records named by the exits, or keeps no
// record; and every watched window has its case in the table above, typed into and saved.
TEST(UnsavedTyping, EveryWindowOfTheRegistryWithBoxesIsWatched) {
    Firm firm;
    const QStringList windows = app::Modules::windowNames();
    ASSERT_FALSE(windows.isEmpty());
    for (const QString& design : windows) {
        SCOPED_TRACE(design.toStdString());
        QWidget* w = fromRegistry(design.toLatin1().constData());
        ASSERT_TRUE(w);
        if (!holdsBoxes(w)) continue;
        EXPECT_TRUE(app::designsWithRecords().contains(design) || keepNoRecord().contains(design))
            << "its typing is named by no exit";
        if (!app::designsWithRecords().contains(design)) continue;
        bool cased = false;
        for (const WindowCase& c : windowCases())
            cased = cased || design == QLatin1String(c.design);
        EXPECT_TRUE(cased) << "no case of the table types into it";
    }
}

namespace {

// The window's own way out, as its user takes it: its "Salir", or the close box of its title bar.
void leave(QWidget& w, const WindowCase& c) {
    if (c.salir) {
        app::testing::press(w, c.salir);
        return;
    }
    auto* bar = w.findChild<uicontrols::SkinTitleBar*>();
    ASSERT_TRUE(bar) << "no title bar to close the window by";
    // The close button's zone: 105 to 520 twips in from the strip's right end, 75 to 300 down.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 21, 12));
}

} // namespace

// A window's own way out asks as every exit does, naming the boxes; "Cancelar" keeps the window and
// its typing, "Aceptar" closes it and stores nothing, and the exit then asks nothing about it.
TEST(UnsavedTyping, AWindowsOwnSalirAsksAsTheExitsDo) {
    for (const WindowCase& c : windowCases()) {
        if (c.salir && !*c.salir) continue; // the agenda only goes to the tray
        SCOPED_TRACE(c.design);
        Firm firm;
        QVariant before;
        QWidget* w = openAndType(firm, c, &before);
        ASSERT_TRUE(w) << "the window did not open";
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const QPointer<QWidget> shown(w);

        host::MessageBoxes::clearShown();
        host::MessageBoxes::scriptAnswers({host::vbCancel});
        leave(*w, c);
        QStringList captions;
        for (const Typed& t : c.typed)
            captions << t.caption;
        EXPECT_TRUE(typingQuestion().contains(QStringLiteral("\r\n    ") + QString::fromLatin1(c.title) +
                                              QStringLiteral(": ") + captions.join(QStringLiteral(", ")) +
                                              QStringLiteral("\r\n")))
            << "asked: " << TestFirm::shownTexts().join(" / ").toStdString();
        ASSERT_TRUE(shown && shown->isVisible()) << "the window closed";
        for (const Typed& t : c.typed)
            EXPECT_EQ(textOf(w->findChild<QWidget*>(QString::fromLatin1(t.box))), t.text)
                << t.box << " lost what was typed";

        host::MessageBoxes::scriptAnswers({host::vbOK});
        leave(*w, c);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!shown || !shown->isVisible()) << "\"Aceptar\" did not close the window";
        EXPECT_EQ(firm.value(c.storedSql), before) << "the typing was stored";
        host::MessageBoxes::clearShown();
        trayExit();
        EXPECT_EQ(typingQuestion(), QString()) << "the exit asked again about typing left behind";
    }
}

// The case panel of Clientes has a "Salir" of its own: it asks about the case typed there, and
// "Cancelar" keeps the panel and the typing.
TEST(UnsavedTyping, TheClientsCasePanelsSalirAsksAboutItsTyping) {
    const WindowCase& clients = windowCases().front();
    Firm firm;
    QWidget* w = openCase(firm, clients);
    ASSERT_TRUE(w);
    app::testing::press(*w, "XPButton10"); // "Carpeta del Cliente"
    app::testing::press(*w, "XPButton11"); // "Nuevo Expediente"
    typeInto(*w, "Text9", QStringLiteral("12.345"));
    QWidget* panel = w->findChild<QWidget*>(QStringLiteral("xpBarElement2"));
    ASSERT_TRUE(panel && panel->isVisible());

    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbCancel});
    app::testing::press(*w, "XPButton14"); // the panel's "Salir"
    EXPECT_TRUE(typingQuestion().contains(QStringLiteral("Clientes: Nº de expediente")))
        << "asked: " << TestFirm::shownTexts().join(" / ").toStdString();
    EXPECT_TRUE(panel->isVisible()) << "the panel closed";
    EXPECT_EQ(textOf(w->findChild<QWidget*>(QStringLiteral("Text9"))), QStringLiteral("12.345"));

    host::MessageBoxes::scriptAnswers({host::vbOK});
    app::testing::press(*w, "XPButton14");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from expediente")).toInt(), 0);
    EXPECT_EQ(static_cast<app::DesignedWindow*>(w)->unsavedTyping(), QStringList());
}

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
