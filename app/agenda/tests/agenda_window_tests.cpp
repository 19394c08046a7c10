// The agenda window on a test firm: placing, listing, editing and deleting tasks, the alarm and
// its notes, the notes' menu and close animation, the prints, the tray and closing.

#include "TestApp.h"
#include "XPButton.h"
#include "agenda/AgendaSupport.h"
#include "agenda/Form97.h"
#include "agenda/Form98.h"
#include "agenda/Form99.h"
#include "agenda/SysTray.h"
#include "agenda/cWidget.h"
#include "forms/Modules.h"
#include "report/Reports.h"
#include "testsupport/TestFirm.h"
#include "widgets/Intrinsics.h"
#include "widgets/XpPanels.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace agenda;

namespace app {
void registerAgenda();
}

namespace {

class AgendaWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)agenda::testing::app();
        host::Clock::set(now);
        NotaPosX() = 0;
        NotaPosY() = 0;
        Sounds::clearPlayed();
        window = std::make_unique<Form99>();
    }
    void TearDown() override {
        for (Form97* n : window->notes())
            delete n;
        window.reset();
        report::Reports::reset();
        Form99::setColorChooser({});
    }

    void type(const QString& text, const QDateTime& when, const QString& tipo = QStringLiteral("Civil")) {
        window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->setPlainText(text);
        window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"))->setValue(when.date());
        window->findChild<QTimeEdit*>(QStringLiteral("DTPicker2"))->setTime(when.time());
        window->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentText(tipo);
    }
    QString caption() const {
        return window->findChild<qkxp::XPButton*>(QStringLiteral("ButtonColocar"))->caption();
    }
    QString cell(int row, int column) const {
        auto* list = window->findChild<QTreeView*>(QStringLiteral("ListView1"));
        return list->model()->index(row, column).data().toString();
    }

    app::testing::TestFirm firm;
    const QDateTime now{QDate(2024, 5, 10), QTime(10, 0, 30)};
    std::unique_ptr<Form99> window;
};

} // namespace

TEST_F(AgendaWindowTest, LoadsAsDesigned) {
    EXPECT_EQ(window->objectName(), QStringLiteral("Form99"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Agenda"));
    EXPECT_TRUE(window->loadError().isEmpty());
    for (const char* name :
         {"Text1",      "DTPicker1", "DTPicker2", "Combo2",    "Check1",     "ButtonColocar", "ListView1",
          "Button1(3)", "XPButton2", "xpFrame1",  "Combo1",    "Button1(2)", "Button1(0)",    "Button1(1)",
          "XPButton1",  "xpFrame2",  "xpFrame3",  "DTPicker4", "DTPicker5",  "XPButton3",     "XPButton4",
          "DTPicker3",  "Combo3",    "XPButton5", "XPButton6", "Timer1"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(caption(), QStringLiteral("Colocar Tarea"));
    EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText(),
              QStringLiteral("Mediano"));
    EXPECT_TRUE(window->tray()->hasIcon());
    EXPECT_EQ(window->tray()->toolTip(), QStringLiteral("Tareas del Estudio"));
    EXPECT_FALSE(window->background().isNull());
    auto* list = window->findChild<QTreeView*>(QStringLiteral("ListView1"));
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << list->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers,
              (QStringList{QStringLiteral("Fecha Hora"), QStringLiteral("Nota"), QStringLiteral("Hora"),
                           QStringLiteral("Tipo"), QStringLiteral("Identificador")}));
}

TEST_F(AgendaWindowTest, EmptyTaskIsRefused) {
    type(QString(), now);
    window->placeTask();
    EXPECT_EQ(app::testing::TestFirm::shownTexts(), QStringList{QStringLiteral("No puso ninguna Tarea")});
    EXPECT_EQ(window->store().count(), 0);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 0);
}

TEST_F(AgendaWindowTest, PastTaskRaisesItsNoteAtOnceAndIsListedUnderItsColumns) {
    window->findChild<widgets::XpCheckBox*>(QStringLiteral("Check1"))->setValue(1);
    type(QStringLiteral("Presentar alegato"), now.addSecs(-60), QStringLiteral("Laboral"));
    window->placeTask();
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("10/05/2024 09:59"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("Presentar alegato"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("09:59 am"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Laboral"));
    EXPECT_EQ(cell(0, 4), firm.value(QStringLiteral("select autoid from agenda")).toString());
    ASSERT_EQ(window->notes().size(), 1);
    Form97* note = window->notes().first();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->record().Nota.trimmed(), QStringLiteral("Presentar alegato"));
    EXPECT_EQ(note->size(), QSize(300, 300)) << "Mediano";
    EXPECT_EQ(note->lines().first(), QStringLiteral("Presentar alegato"));
    EXPECT_TRUE(window->store().record(1).shown());
    EXPECT_EQ(Sounds::played(), QStringList{QStringLiteral("notify.wav")});
    // Shown: the next ticks raise nothing more.
    window->CheckDueTasks();
    EXPECT_EQ(window->notes().size(), 1);
}

TEST_F(AgendaWindowTest, TwoTasksDueInOneSecondOpenTwoNotes) {
    type(QStringLiteral("primera"), now.addSecs(120));
    window->placeTask();
    type(QStringLiteral("segunda"), now.addSecs(120));
    window->placeTask();
    EXPECT_TRUE(window->notes().isEmpty());
    host::Clock::set(now.addSecs(181));
    window->CheckDueTasks();
    EXPECT_EQ(window->notes().size(), 2);
}

TEST_F(AgendaWindowTest, EditingFromANoteUpdatesThatTaskAndKeepsOnePrefix) {
    app::context().PrefijoTarea = QStringLiteral("Cliente: PEREZ JUAN, Autos:PEREZ c/ GOMEZ, Tarea: ");
    type(QStringLiteral("otra"), now.addDays(3));
    window->placeTask();
    type(QStringLiteral("Pedir copias"), now.addSecs(-5));
    window->placeTask();
    ASSERT_EQ(window->notes().size(), 1);
    Form97* note = window->notes().first();
    const qint64 key = note->record().autoId();
    EXPECT_EQ(note->record().Nota.trimmed(),
              QStringLiteral("Cliente: PEREZ JUAN, Autos:PEREZ c/ GOMEZ, Tarea: Pedir copias"));
    window->EliminarNota(1); // the other task goes: the edited one moves to record 1

    window->findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentIndex(2);
    NotaPosX() = 1500;
    note->editar();
    EXPECT_EQ(caption(), QStringLiteral("Actualizar"));
    EXPECT_EQ(window->regedita.trimmed().toLongLong(), key);
    window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"))->setValue(now.date().addDays(1));
    window->placeTask();
    EXPECT_EQ(caption(), QStringLiteral("Colocar Tarea"));
    ASSERT_EQ(window->store().count(), 1);
    const AgendaRecord& r = window->store().record(1);
    EXPECT_EQ(r.autoId(), key);
    EXPECT_FALSE(r.shown()) << "pending again";
    EXPECT_EQ(r.Size.trimmed(), QStringLiteral("200"));
    EXPECT_EQ(r.X.trimmed(), QStringLiteral("1500"));
    EXPECT_EQ(r.Nota.trimmed(),
              QStringLiteral("Cliente: PEREZ JUAN, Autos:PEREZ c/ GOMEZ, Tarea: Pedir copias"));
    EXPECT_EQ(firm.value(QStringLiteral("select fecha from agenda where autoid = ?"), {key}).toString(),
              QStringLiteral("2024-05-11"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 1);
}

TEST_F(AgendaWindowTest, NoteMenuCopiesItsTextAndClosesWithItsAnimation) {
    type(QStringLiteral("Llamar al cliente"), now.addSecs(-5));
    window->placeTask();
    ASSERT_EQ(window->notes().size(), 1);
    QPointer<Form97> note = window->notes().first();
    QStringList items;
    for (QAction* a : note->menu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("Editar"), QStringLiteral("Copiar"), QStringLiteral("-"),
                                  QStringLiteral("Siempre Visible"), QStringLiteral("-"),
                                  QStringLiteral("Cerrar")}));
    note->copiar();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Llamar al cliente"));
    note->siempreVisible();
    EXPECT_TRUE(note->alwaysVisible());
    EXPECT_TRUE(note->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    note->siempreVisible();
    EXPECT_FALSE(note->alwaysVisible());
    EXPECT_FALSE(note->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The close button: the closing sound, then four frames down to 60 % before the note goes.
    Sounds::clearPlayed();
    note->BuildNotePicture();
    const int w = note->width();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(w - 12, 12), note->mapToGlobal(QPointF(w - 12, 12)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(w - 12, 12),
                        note->mapToGlobal(QPointF(w - 12, 12)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(note, &press);
    QApplication::sendEvent(note, &release);
    EXPECT_EQ(Sounds::played(), QStringList{QStringLiteral("Reciclaje de Windows XP.wav")});
    ASSERT_TRUE(note->closeTimer().isActive());
    QList<int> alphas;
    for (int i = 0; i < 3; ++i) {
        note->closeFrame();
        alphas << note->widget()->constantAlpha();
    }
    EXPECT_EQ(alphas, (QList<int>{229, 204, 178}));
    note->closeFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(note.isNull());
}

TEST_F(AgendaWindowTest, NotesSlantAndMirrorByTheSideOfTheScreen) {
    EXPECT_EQ(placeLine(false, 0).at, QPoint(40, 121));
    EXPECT_EQ(placeLine(false, 2).at, QPoint(50, 181));
    EXPECT_EQ(placeLine(false, 0).degrees, 16);
    EXPECT_EQ(placeLine(true, 0).at, QPoint(90, 41));
    EXPECT_EQ(placeLine(true, 1).at, QPoint(83, 71));
    EXPECT_EQ(placeLine(true, 1).degrees, -14);
    const QRect work(0, 450, 15000, 10000); // a task bar at the top
    EXPECT_EQ(placeNote({0, 0}, {4500, 4500}, work), QPoint(0, 450));
    EXPECT_EQ(placeNote({14000, 9000}, {4500, 4500}, work), QPoint(10500, 5950));

    NotaPosX() = 100000; // far right: moved inside, mirrored
    window->findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentIndex(2);
    type(QStringLiteral("derecha"), now.addSecs(-5));
    window->placeTask();
    ASSERT_EQ(window->notes().size(), 1);
    Form97* note = window->notes().first();
    EXPECT_TRUE(note->rightHalf());
    EXPECT_EQ(note->size(), QSize(200, 200));
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_LE(note->placedTwips().x() + 200 * 15, screen->availableGeometry().right() * 15 + 15);
}

TEST_F(AgendaWindowTest, DeleteFromTheListMenu) {
    type(QStringLiteral("uno"), now.addDays(1));
    window->placeTask();
    type(QStringLiteral("dos"), now.addDays(2));
    window->placeTask();
    auto* list = window->findChild<QTreeView*>(QStringLiteral("ListView1"));
    list->setCurrentIndex(list->model()->index(0, 0));
    window->listMenu()->actions().at(1)->trigger(); // "Eliminar"
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("dos"));
    EXPECT_EQ(firm.value(QStringLiteral("select Nota from agenda")).toString(), QStringLiteral("dos"));
    list->setCurrentIndex(list->model()->index(0, 0));
    window->listMenu()->actions().at(0)->trigger(); // "Editar"
    EXPECT_EQ(caption(), QStringLiteral("Actualizar"));
    EXPECT_EQ(window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText(),
              QStringLiteral("dos"));
}

TEST_F(AgendaWindowTest, PrintsChooseTheirRowsAndCaptions) {
    firm.exec(QStringLiteral(
        "insert into agenda (id, Nota, fecha, hora, tipo) values "
        "(1, 'a', '2024-05-10', '09:00 am', 'Civil'), (2, 'b', '2024-05-10', '10:00 am', 'Laboral'),"
        "(3, 'c', '2024-05-12', '11:00 am', 'Civil'), (4, 'd', '2024-06-01', '08:00 am', 'Civil')"));
    window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker4"))->setValue(QDate(2024, 5, 9));
    window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker5"))->setValue(QDate(2024, 5, 12));
    auto caption = [] {
        return report::Reports::layout(QStringLiteral("Tarea"))
            ->control(QStringLiteral("pageHeader"), QStringLiteral("Etiqueta2"))
            ->caption;
    };
    auto& rs = firm.env->rsAgenda2();
    window->printPeriod();
    EXPECT_EQ(rs.recordCount(), 3);
    EXPECT_EQ(caption(), QStringLiteral("Tareas a realizar entre el periodo del 09/05/2024 y el 12/05/2024"));
    window->findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentText(QStringLiteral("Laboral"));
    window->printToday();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("Nota")).toString(), QStringLiteral("b"));
    EXPECT_EQ(caption(), QStringLiteral("Tareas del dia 10/05/2024"));
    window->findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentText(QStringLiteral("Civil"));
    window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker3"))->setValue(QDate(2024, 5, 12));
    window->printDay();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("Nota")).toString(), QStringLiteral("c"));
    EXPECT_EQ(caption(), QStringLiteral("Tareas del dia 12/05/2024 del tipo Civil"));
}

TEST_F(AgendaWindowTest, ColoursAndConfiguration) {
    Form99::setColorChooser([](const QColor&) { return std::optional<QColor>(); });
    window->findChild<qkxp::XPButton*>(QStringLiteral("Button1(0)"))->Click();
    auto* text = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(255, 243, 191)) << "a cancel changes nothing";
    Form99::setColorChooser([](const QColor&) { return std::optional<QColor>(QColor(200, 230, 255)); });
    window->findChild<qkxp::XPButton*>(QStringLiteral("Button1(0)"))->Click();
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(200, 230, 255));
    type(QStringLiteral("azul"), now.addDays(1));
    window->placeTask();
    EXPECT_EQ(window->store().record(1).number(window->store().record(1).BackColor),
              200 | 230 << 8 | 255 << 16);
    auto* frame = window->findChild<QWidget*>(QStringLiteral("xpFrame1"));
    EXPECT_TRUE(frame->isHidden());
    window->findChild<qkxp::XPButton*>(QStringLiteral("Button1(3)"))->Click();
    EXPECT_FALSE(frame->isHidden());
    window->findChild<qkxp::XPButton*>(QStringLiteral("XPButton1"))->Click();
    EXPECT_TRUE(frame->isHidden());
}

TEST_F(AgendaWindowTest, TrayMenuAndClosing) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(firm.dir.filePath(QStringLiteral("config"))));
    EXPECT_FALSE(IsStartWithWindows());
    SetStartWithWindows(true);
    EXPECT_TRUE(IsStartWithWindows());
    QStringList items;
    for (QAction* a : window->trayMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("Mostrar"), QStringLiteral("Iniciar con el sistema"),
                                  QStringLiteral("-"), QStringLiteral("Salir")}));
    SetStartWithWindows(false);
    window->trayMenu()->actions().at(1)->trigger(); // unchecked: turns it on
    EXPECT_TRUE(IsStartWithWindows());
    window->trayMenu()->actions().at(1)->trigger(); // checked: turns it off
    EXPECT_FALSE(IsStartWithWindows());

    QWidget main;
    main.setObjectName(QStringLiteral("form1"));
    window->show();
    window->hideToTray();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(main.isVisible()) << "opened from the main window: the main window comes back";
    EXPECT_TRUE(window->tray()->ActivateWindows(QStringLiteral("Agenda")));
    EXPECT_TRUE(window->isVisible());

    // The program's end: the main window runs "agenda.quit", which takes the icon away, and then
    // closes the agenda for good.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->tray()->hasIcon());
    app::Modules::clear();
    app::registerAgenda();
    auto* registered = qobject_cast<Form99*>(app::Modules::window(QStringLiteral("Form99")));
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(app::Modules::window(QStringLiteral("Form99")), registered) << "one agenda for the whole run";
    EXPECT_TRUE(registered->tray()->hasIcon());
    EXPECT_TRUE(app::Modules::run(QStringLiteral("agenda.quit")).toBool());
    EXPECT_FALSE(registered->tray()->hasIcon());
    delete registered;
    app::Modules::clear();
}

TEST_F(AgendaWindowTest, UnreadableRecordIsSkippedWithOneMessage) {
    AgendaRecord bad;
    bad.FechaHora = QStringLiteral("13/13/2024 99:00 xx");
    bad.Flag = QStringLiteral("0");
    bad.Nota = QStringLiteral("ilegible");
    QFile f(window->store().filePath());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bad.encode());
    f.close();
    host::MessageBoxes::clearShown();
    window->LoadTaskList();
    window->LoadTaskList();
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "told once, not at every reload";
    EXPECT_TRUE(host::MessageBoxes::shown()[0].text.contains(QStringLiteral("ilegible")));
    EXPECT_EQ(window->store().count(), 0);
    window->CheckDueTasks();
    EXPECT_TRUE(window->notes().isEmpty());
}

TEST_F(AgendaWindowTest, PickerTakesThePositionFromTheLeftButtonAndClosesOnRelease) {
    QPointer<Form98> picker = new Form98(window.get());
    picker->show();
    EXPECT_EQ(picker->size(), QSize(270, 266)) << "the monitor's picture";
    auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint px) {
        QMouseEvent e(type, px, picker->mapToGlobal(px), button, held, Qt::NoModifier);
        QApplication::sendEvent(picker, &e);
    };
    NotaPosX() = 77;
    NotaPosY() = 88;
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {100, 100});
    EXPECT_EQ(QPoint(NotaPosX(), NotaPosY()), QPoint(77, 88)) << "the right button picks nothing";
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {5, 5});
    EXPECT_EQ(QPoint(NotaPosX(), NotaPosY()), QPoint(77, 88)) << "outside the monitor's screen";
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {13, 31}); // (195, 465) twips
    EXPECT_EQ(QPoint(NotaPosX(), NotaPosY()), QPoint(0, 0));
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {13, 31});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picker.isNull());
    EXPECT_EQ(QPoint(NotaPosX(), NotaPosY()), QPoint(0, 0)) << "the last position picked stays";
}

TEST_F(AgendaWindowTest, SalirClosesEveryWindowAndEndsTheProgram) {
    QWidget other;
    other.show();
    window->show();
    window->trayMenu()->actions().last()->trigger(); // "Salir"
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->tray()->hasIcon());
    EXPECT_TRUE(host::AppExit::requested());
}
