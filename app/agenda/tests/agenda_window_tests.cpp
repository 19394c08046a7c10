// The agenda window on a test firm: placing, listing, editing and deleting tasks, the alarm and
// its notes, the notes' menu and close animation, the prints, the tray and closing.

#include "TestApp.h"
#include "XPButton.h"
#include "agenda/AgendaSupport.h"
#include "agenda/AgendaWindow.h"
#include "agenda/DesktopNote.h"
#include "agenda/DesktopWidget.h"
#include "agenda/NotePositionPicker.h"
#include "agenda/SysTray.h"
#include "agenda/WordWrap.h"
#include "forms/Modules.h"
#include "host/tests/ShownMessages.h"
#include "imaging/qt/QtBridge.h"
#include "report/Reports.h"
#include "testsupport/TestFirm.h"
#include "testsupport/TypingOn.h"
#include "widgets/Intrinsics.h"
#include "widgets/TimePicker.h"
#include "widgets/XpPanels.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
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
        window = std::make_unique<AgendaWindow>();
    }
    void TearDown() override {
        AgendaStore::setFailingStepForTesting(AgendaStore::FailingStep::None);
        for (DesktopNote* n : window->notes())
            delete n;
        window.reset();
        report::Reports::reset();
        AgendaWindow::setColorChooser({});
    }

    void type(const QString& text, const QDateTime& when, const QString& tipo = QStringLiteral("Civil")) {
        window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->setPlainText(text);
        window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"))->setValue(when.date());
        window->findChild<widgets::TimePicker*>(QStringLiteral("DTPicker2"))->setTime(when.time());
        window->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentText(tipo);
    }
    // The user's way: a click into the note pad, every letter typed (Enter between lines), and a
    // click on "Colocar Tarea". Date and time stay as the pickers show them.
    void typeAndPlace(const QString& text) {
        auto* pad = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QTest::mouseClick(pad->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(pad, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pad, Qt::Key_Delete);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(pad, Qt::Key_Return);
            QTest::keyClicks(pad, lines[i]);
        }
        clickButton("ButtonColocar");
    }
    // Lets the alarm's timer (the design's Timer1, at its own period) tick `ticks` times more, so
    // that what follows checks what those ticks did.
    void letTheAlarmTick(int ticks) {
        auto* timer = window->findChild<widgets::TimerControl*>(QStringLiteral("Timer1"));
        ASSERT_TRUE(timer && timer->timerEnabled());
        QSignalSpy ticked(timer, &widgets::TimerControl::Timer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticked.count() >= ticks; }, (ticks + 2) * timer->interval()))
            << ticked.count() << " ticks of " << timer->interval() << " ms";
    }
    void clickButton(const char* name) {
        auto* b = window->findChild<qkxp::XPButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // A right click on the list's entry, then a click on the item of its menu.
    void listMenuChoice(int row, const QString& item) {
        auto* list = window->findChild<QTreeView*>(QStringLiteral("ListView1"));
        const QRect entry = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, entry.center());
        QMenu* menu = window->listMenu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        for (QAction* a : menu->actions())
            if (a->text() == item)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
    }
    // An agenda file of `count` tasks due this morning ("Vencimiento 1", at 08:01, and on), written
    // before a window opens it.
    void writeDueTasks(int count) const {
        QByteArray bytes;
        for (int i = 1; i <= count; ++i)
            bytes += pendingTask(formatFechaHora(now.date(), QTime(8, i)),
                                 QStringLiteral("Vencimiento %1").arg(i), i, i)
                         .encode();
        writeAgendaFile(bytes);
    }
    // A pending task of the default note, as the agenda file holds it.
    static AgendaRecord pendingTask(const QString& fechaHora, const QString& nota, int id, qint64 autoId) {
        AgendaRecord r;
        r.FechaHora = fechaHora;
        r.Flag = QStringLiteral("0");
        r.Nota = nota;
        r.Tipo = QStringLiteral("Civil");
        r.ForeColor = QStringLiteral("0");
        r.BackColor = QString::number(kDefaultNoteColor);
        r.X = r.Y = QStringLiteral("0");
        r.Size = QStringLiteral("300");
        r.Sound = QStringLiteral("0");
        r.Id = QString::number(id);
        r.AutoId = QString::number(autoId);
        return r;
    }
    void writeAgendaFile(const QByteArray& bytes) const {
        QFile f(QDir(firm.dir.path()).filePath(QStringLiteral("Datos.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // How many tasks of the agenda file are marked shown.
    int shownFlags() const {
        const QByteArray bytes = agendaFile();
        int shown = 0;
        for (qsizetype at = 20; at < bytes.size(); at += kRecordLength)
            shown += bytes.at(at) == '1';
        return shown;
    }
    QByteArray agendaFile() const {
        QFile f(window->store().filePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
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
    std::unique_ptr<AgendaWindow> window;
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
    EXPECT_EQ(cell(0, 2), QStringLiteral("09:59"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("Laboral"));
    EXPECT_EQ(cell(0, 4), firm.value(QStringLiteral("select autoid from agenda")).toString());
    ASSERT_EQ(window->notes().size(), 1);
    DesktopNote* note = window->notes().first();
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

// A second copy of the program only reads the agenda while the first holds it, and raises no note:
// the first one does. Once the first copy has ended, the second raises the notes of the tasks due.
TEST_F(AgendaWindowTest, TheCopyLeftRaisesTheNotesOnceTheOtherHasEnded) {
    window.reset();
    auto first = std::make_unique<AgendaStore>(firm.dir.path(), firm.env.get());
    ASSERT_TRUE(first->open().ok);
    TaskInput due;
    due.fecha = now.date();
    due.hora = now.time().addSecs(60);
    due.nota = QStringLiteral("Presentar el escrito");
    due.tipo = QStringLiteral("Civil");
    ASSERT_TRUE(first->add(due).ok);
    window = std::make_unique<AgendaWindow>();
    ASSERT_TRUE(window->store().readOnly());
    host::Clock::set(now.addSecs(120));
    window->CheckDueTasks();
    EXPECT_TRUE(window->notes().isEmpty()) << "the other copy raises it";
    first.reset();
    window->CheckDueTasks();
    ASSERT_EQ(window->notes().size(), 1);
    EXPECT_EQ(window->notes().first()->record().Nota.trimmed(), QStringLiteral("Presentar el escrito"));
    EXPECT_FALSE(window->store().readOnly());
    EXPECT_TRUE(window->store().record(1).shown()) << "marked in the file";
}

TEST_F(AgendaWindowTest, EditingFromANoteUpdatesThatTaskAndKeepsOnePrefix) {
    app::context().PrefijoTarea = QStringLiteral("Cliente: PEREZ JUAN, Autos:PEREZ c/ GOMEZ, Tarea: ");
    type(QStringLiteral("otra"), now.addDays(3));
    window->placeTask();
    type(QStringLiteral("Pedir copias"), now.addSecs(-5));
    window->placeTask();
    ASSERT_EQ(window->notes().size(), 1);
    DesktopNote* note = window->notes().first();
    const qint64 key = note->record().autoId();
    EXPECT_EQ(note->record().Nota.trimmed(),
              QStringLiteral("Cliente: PEREZ JUAN, Autos:PEREZ c/ GOMEZ, Tarea: Pedir copias"));
    host::MessageBoxes::scriptAnswers({host::vbYes});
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
    QPointer<DesktopNote> note = window->notes().first();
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
    DesktopNote* note = window->notes().first();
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
    window->show();
    host::MessageBoxes::clearShown();
    host::MessageBoxes::scriptAnswers({host::vbYes});
    listMenuChoice(0, QStringLiteral("Eliminar"));
    EXPECT_EQ(
        app::testing::TestFirm::shownTexts(),
        QStringList{QStringLiteral("Esta por eliminar la tarea del 11/05/2024 10:00 (\"uno\") ¿Continua?")});
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("dos"));
    EXPECT_EQ(firm.value(QStringLiteral("select Nota from agenda")).toString(), QStringLiteral("dos"));
    listMenuChoice(0, QStringLiteral("Editar"));
    EXPECT_EQ(caption(), QStringLiteral("Actualizar"));
    EXPECT_EQ(window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText(),
              QStringLiteral("dos"));
}

// "Editar" from a task's menu with the keys alone (Shift+F10 on the task, Down, Enter): the task
// comes to the pad and so do the keys, after its text; a letter typed then is the task's, not a
// search of the list. With the mouse too.
TEST_F(AgendaWindowTest, EditarFromTheTasksMenuPutsTheKeysOnThePad) {
    type(QStringLiteral("uno"), now.addDays(1));
    window->placeTask();
    type(QStringLiteral("dos"), now.addDays(2));
    window->placeTask();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* list = window->findChild<QTreeView*>(QStringLiteral("ListView1"));
    auto* pad = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down); // the first task
    ASSERT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = window->listMenu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << "Shift+F10 opened no menu";
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == QStringLiteral("Editar"));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
    ASSERT_EQ(caption(), QStringLiteral("Actualizar"));
    EXPECT_EQ(QApplication::focusWidget(), pad)
        << "the keys stayed on " << qPrintable(QApplication::focusWidget()->objectName());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D);
    EXPECT_EQ(pad->toPlainText(), QStringLiteral("unod")) << "the letter did not go after the task's text";
    EXPECT_EQ(list->currentIndex().row(), 0) << "the letter searched the list";

    // The mouse's way: a right click on the task and a click on "Editar".
    host::MessageBoxes::scriptAnswers({host::vbOK}); // the letter typed on the pad let go
    listMenuChoice(1, QStringLiteral("Editar"));
    ASSERT_EQ(pad->toPlainText(), QStringLiteral("dos"));
    EXPECT_EQ(QApplication::focusWidget(), pad);
    EXPECT_EQ(pad->textCursor().position(), int(pad->toPlainText().size()));
}

// Once "Colocar Tarea" or "Actualizar" has put the task in the agenda, the pad is empty for the next
// one: what stays on it would go in again as a second task with the next click.
TEST_F(AgendaWindowTest, ThePadIsEmptiedOnceItsTaskIsPlacedOrUpdated) {
    window->show();
    window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker1"))->setValue(now.date().addDays(1));
    auto* pad = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    typeAndPlace(QStringLiteral("Llamar al perito"));
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(pad->toPlainText(), QString()) << "after Colocar Tarea";

    listMenuChoice(0, QStringLiteral("Editar"));
    ASSERT_EQ(caption(), QStringLiteral("Actualizar"));
    host::MessageBoxes::scriptAnswers({host::vbYes}); // the question naming the task and its new text
    typeAndPlace(QStringLiteral("Llamar al perito contable"));
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(firm.value(QStringLiteral("select Nota from agenda")).toString().trimmed(),
              QStringLiteral("Llamar al perito contable"));
    EXPECT_EQ(pad->toPlainText(), QString()) << "after Actualizar";
    EXPECT_EQ(caption(), QStringLiteral("Colocar Tarea"));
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
    AgendaWindow::setColorChooser([](const QColor&) { return std::optional<QColor>(); });
    window->findChild<qkxp::XPButton*>(QStringLiteral("Button1(0)"))->Click();
    auto* text = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(255, 243, 191)) << "a cancel changes nothing";
    AgendaWindow::setColorChooser([](const QColor&) { return std::optional<QColor>(QColor(200, 230, 255)); });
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
    auto* registered = qobject_cast<AgendaWindow*>(app::Modules::window(QStringLiteral("Form99")));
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
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("ilegible")));
    EXPECT_EQ(window->store().count(), 0);
    window->CheckDueTasks();
    EXPECT_TRUE(window->notes().isEmpty());
}

TEST_F(AgendaWindowTest, PickerTakesThePositionFromTheLeftButtonAndClosesOnRelease) {
    QPointer<NotePositionPicker> picker = new NotePositionPicker(window.get());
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

TEST_F(AgendaWindowTest, TaskTypedOnSeveralLinesShowsThoseLinesOnItsNote) {
    // Typed at the time the picker shows (now, to the minute): due at once.
    typeAndPlace(QStringLiteral("uno\ndos\nPresentar el escrito de apelacion en el juzgado civil numero "
                                "cinco antes del viernes"));
    ASSERT_EQ(window->notes().size(), 1);
    DesktopNote* note = window->notes().first();
    QStringList drawn = note->lines();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_TRUE(drawn.takeLast().isEmpty());
    ASSERT_GE(drawn.size(), 4) << qPrintable(drawn.join(QLatin1Char('|')));
    EXPECT_EQ(drawn[0], QStringLiteral("uno"));
    EXPECT_EQ(drawn[1], QStringLiteral("dos"));
    // The long third line wraps within itself: its pieces give it back, blanks at the breaks.
    EXPECT_EQ(drawn.mid(2).join(QString()),
              QStringLiteral("Presentar el escrito de apelacion en el juzgado civil numero cinco antes del "
                             "viernes"));
    for (const QString& line : drawn) {
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            << qPrintable(line);
        EXPECT_LT(window->TextWidth(line.trimmed()), 3975) << qPrintable(line);
    }

    // Ink where each of the first lines starts on the note's picture (left half: not mirrored),
    // compared with the plain sheet.
    imaging::cImage32 sheet;
    ASSERT_TRUE(sheet.LoadPicture_File(recurso(QStringLiteral("Imagen.png"))));
    const QImage plain = imaging::qt::toQImage(sheet);
    const QImage written = imaging::qt::toQImage(note->notePicture());
    ASSERT_EQ(plain.size(), written.size());
    for (int line = 0; line < 3; ++line) {
        const QRect start(placeLine(false, line).at, QSize(24, 26));
        int ink = 0;
        for (int y = start.top(); y <= start.bottom(); ++y)
            for (int x = start.left(); x <= start.right(); ++x)
                if (plain.pixel(x, y) != written.pixel(x, y)) ++ink;
        EXPECT_GT(ink, 10) << "line " << line << " is written where it belongs";
    }
}

TEST_F(AgendaWindowTest, DeleteWhoseFileCannotBeReplacedKeepsTheTaskAndItsRow) {
    host::Clock::set(now.addSecs(-3600)); // the tasks placed at the picker's time are not due yet
    typeAndPlace(QStringLiteral("primera"));
    typeAndPlace(QStringLiteral("segunda"));
    ASSERT_EQ(window->store().count(), 2);
    const QByteArray before = agendaFile();
    host::MessageBoxes::clearShown();

    AgendaStore::setFailingStepForTesting(AgendaStore::FailingStep::Replace);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    listMenuChoice(0, QStringLiteral("Eliminar"));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 2); // the question, then what became of the delete
    EXPECT_TRUE(shownmessages::at(1).text.contains(QStringLiteral("La tarea no se borró")))
        << qPrintable(shownmessages::at(1).text);
    EXPECT_EQ(agendaFile(), before);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda where Nota = 'primera'")).toInt(), 1)
        << "the row stays with its record";
    EXPECT_EQ(window->store().count(), 2);
    EXPECT_EQ(cell(0, 1), QStringLiteral("primera"));
    EXPECT_FALSE(QFile::exists(QDir(firm.dir.path()).filePath(QStringLiteral("Temporal.tmp"))));

    AgendaStore::setFailingStepForTesting(AgendaStore::FailingStep::None);
    host::MessageBoxes::scriptAnswers({host::vbYes});
    listMenuChoice(0, QStringLiteral("Eliminar"));
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(cell(0, 1), QStringLiteral("segunda"));
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 1);
    EXPECT_EQ(firm.value(QStringLiteral("select Nota from agenda")).toString(), QStringLiteral("segunda"));
}

TEST_F(AgendaWindowTest, NoteThatCannotShowLeavesItsTaskPendingUntilItCan) {
    const QString fondo = QDir(firm.dir.path()).filePath(QStringLiteral("Recursos/Fondo.png"));
    {
        QFile damaged(fondo);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("no es una imagen");
    }
    host::MessageBoxes::clearShown();
    typeAndPlace(QStringLiteral("Llamar al perito"));
    EXPECT_TRUE(window->notes().isEmpty());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("sigue pendiente")));
    EXPECT_EQ(agendaFile().at(20), '0') << "not marked shown";
    // The next ticks neither raise it nor tell it again.
    letTheAlarmTick(2);
    EXPECT_TRUE(window->notes().isEmpty());
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_EQ(agendaFile().at(20), '0');

    // Pictures mended and the program started again: the note shows and only then is marked.
    ASSERT_TRUE(QFile::remove(fondo)); // the program's own copy comes back
    window.reset();
    window = std::make_unique<AgendaWindow>();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->notes().size() == 1; }, 5000));
    EXPECT_TRUE(window->notes().first()->onScreen());
    EXPECT_EQ(agendaFile().at(20), '1');
}

TEST_F(AgendaWindowTest, MarkThatCannotBeWrittenRaisesTheNoteOnceAndSaysSo) {
    host::Clock::set(now.addSecs(-120));
    typeAndPlace(QStringLiteral("Audiencia"));
    ASSERT_TRUE(window->notes().isEmpty());
    host::MessageBoxes::clearShown();
    AgendaStore::setFailingStepForTesting(AgendaStore::FailingStep::Write);
    host::Clock::set(now); // the task falls due at the next tick
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->notes().isEmpty(); }, 5000));
    letTheAlarmTick(2);
    EXPECT_EQ(window->notes().size(), 1) << "one note, not one a second";
    EXPECT_TRUE(window->notes().first()->onScreen());
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("No se pudo escribir")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_EQ(agendaFile().at(20), '0');
}

TEST_F(AgendaWindowTest, TimesShowOnTwentyFourHours) {
    window.reset();
    host::Clock::set(QDateTime(now.date(), QTime(23, 1, 30)));
    window = std::make_unique<AgendaWindow>();
    auto* picker = window->findChild<widgets::TimePicker*>(QStringLiteral("DTPicker2"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->text(), QStringLiteral("23:01"));
    // The user double-clicks the hour and types another time over it.
    QLineEdit* field = picker; // the picker is the box
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(6, field->height() / 2));
    QTest::keyClicks(picker, QStringLiteral("2259"));
    EXPECT_EQ(picker->text(), QStringLiteral("22:59"));
    typeAndPlace(QStringLiteral("Tarde"));
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("10/05/2024 22:59"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("22:59"));
    // The file and the table keep the time as it was typed.
    EXPECT_EQ(agendaFile().left(20), QByteArray("10/05/2024 22:59    "));
    EXPECT_EQ(firm.value(QStringLiteral("select hora from agenda")).toString(), QStringLiteral("22:59"));
}

// An agenda file written before keeps its times as "10:29 pm": they list, fall due and come into
// the editor as the moment they were, and a task placed again is kept on 24 hours.
TEST_F(AgendaWindowTest, AnOlderFilesAfternoonTimesReadAsTheyWere) {
    window.reset();
    firm.exec(
        QStringLiteral("insert into agenda (id, Nota, fecha, hora, tipo) values (1, 'Llamar al perito', "
                       "'2024-05-10', '10:29 pm', 'Civil')"));
    writeAgendaFile(pendingTask(QStringLiteral("10/05/2024 10:29 pm"), QStringLiteral("Llamar al perito"), 1,
                                firm.value(QStringLiteral("select max(autoid) from agenda")).toLongLong())
                        .encode());
    window = std::make_unique<AgendaWindow>();
    ASSERT_EQ(window->store().count(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("10/05/2024 22:29"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("22:29"));
    EXPECT_TRUE(window->store().due(QDateTime(now.date(), QTime(22, 30))).contains(1));
    EXPECT_FALSE(window->store().due(QDateTime(now.date(), QTime(22, 28))).contains(1)) << "not at 10:28 am";

    window->show();
    listMenuChoice(0, QStringLiteral("Editar"));
    EXPECT_EQ(window->findChild<widgets::TimePicker*>(QStringLiteral("DTPicker2"))->text(),
              QStringLiteral("22:29"));
    clickButton("ButtonColocar");
    EXPECT_EQ(agendaFile().left(20), QByteArray("10/05/2024 22:29    "));
    EXPECT_EQ(firm.value(QStringLiteral("select hora from agenda")).toString(), QStringLiteral("22:29"));
}

// The "Hora" box as the user types into it: a click or a double-click where the hour or the
// minutes are drawn, the time typed, a click on "Colocar Tarea". The time stored in the agenda
// file and the table is the one typed, hours and minutes.
TEST_F(AgendaWindowTest, TheTimeTypedIntoHoraIsTheTimeStored) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* hora = window->findChild<QWidget*>(QStringLiteral("DTPicker2"));
    auto* fecha = window->findChild<QWidget*>(QStringLiteral("DTPicker1"));
    auto* pad = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    auto* colocar = window->findChild<qkxp::XPButton*>(QStringLiteral("ButtonColocar"));
    ASSERT_TRUE(hora && fecha && pad && colocar);
    // Clicks reach the window where the mouse is, as the window system hands them.
    auto at = [this](QWidget* w, QPoint p) { return w->mapTo(window.get(), p); };
    auto click = [&](QWidget* w, QPoint p) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at(w, p));
    };
    const int digit = hora->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QPoint hours(4 + digit, hora->height() / 2), minutes(4 + digit * 4, hora->height() / 2);
    // A day ahead, so that no task falls due while the table runs.
    click(fecha, QPoint(8, fecha->height() / 2));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("20/05/2024"));

    struct Case {
        bool doubleClick;
        bool onMinutes;
        const char* typed;
        const char* stored; // as the file and the table keep it; null when the time is refused
        const char* listed;
    };
    // The box holds 10:00 (the agenda opened at 10:00:30) until a case changes it.
    const Case cases[] = {
        {false, false, "10:30", "10:30", "10:30"},    {false, false, "15:45", "15:45", "15:45"},
        {false, true, "16:20", "16:20", "16:20"},     {false, false, "1030", "10:30", "10:30"},
        {false, false, "930", "09:30", "09:30"},      {false, false, "9", "09:00", "09:00"},
        {false, false, "17.45 hs", "17:45", "17:45"}, {true, false, "7", "07:45", "07:45"},
        {true, false, "1", "01:45", "01:45"},         {true, false, "23:5", "23:05", "23:05"},
        {true, true, "30", "23:30", "23:30"},         {true, true, "7", "23:07", "23:07"},
        {true, false, "12", "12:07", "12:07"},        {false, false, "00:15", "00:15", "00:15"},
        {false, false, "22:29", "22:29", "22:29"},    {false, false, "25:00", nullptr, "22:29"},
        {true, false, "24", nullptr, "22:29"},
    };
    int placed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on the %2, \"%3\"")
                         .arg(c.doubleClick ? "double-click" : "click", c.onMinutes ? "minutes" : "hour",
                              QString::fromLatin1(c.typed))
                         .toStdString());
        host::MessageBoxes::clearShown();
        // The task on the pad, which each placing empties for the next.
        click(pad->viewport(), QPoint(20, 20));
        QTest::keyClick(pad, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pad, QStringLiteral("Audiencia"));
        const QPoint where = c.onMinutes ? minutes : hours;
        if (c.doubleClick)
            QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at(hora, where));
        else
            click(hora, where);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        click(colocar, colocar->rect().center());
        if (c.stored) ++placed;
        ASSERT_EQ(window->store().count(), placed);
        EXPECT_EQ(cell(placed - 1, 2), QString::fromLatin1(c.listed));
        if (!c.stored) {
            // Refused beside the box, which keeps what was typed; Escape gives the time back.
            ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
            EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("no es una hora válida")));
            EXPECT_NE(host::MessageBoxes::shownBeside(hora), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_EQ(hora->property("text").toString(), QString::fromLatin1(c.listed));
            continue;
        }
        EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
        EXPECT_EQ(firm.value(QStringLiteral("select hora from agenda order by id desc limit 1")).toString(),
                  QString::fromLatin1(c.stored));
        EXPECT_EQ(agendaFile().mid((placed - 1) * kRecordLength, 20),
                  (QByteArray("20/05/2024 ") + QByteArray(c.stored)).leftJustified(20, ' '));
    }
}

// A task typed from the keyboard: the date, Tab, the time, Tab, the type; "Fecha", "Hora" and
// "Tipo" follow one another as the window shows them, and a key typed on after Tab goes into the
// next box, never onto "Colocar Tarea".
TEST_F(AgendaWindowTest, TabGoesFromFechaToHoraToTipo) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* fecha = window->findChild<QWidget*>(QStringLiteral("DTPicker1"));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, fecha->mapTo(window.get(), QPoint(8, 8)));
    ASSERT_EQ(QApplication::focusWidget(), fecha);
    QTest::keyClicks(fecha, QStringLiteral("20/05/2024"));
    QTest::keyClick(fecha, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("DTPicker2"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("16:40"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Combo2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(window->store().count(), 0) << "a space placed the task";
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("DTPicker2"))->property("text").toString(),
              QStringLiteral("16:40"));
}

// The agenda is loaded, minimised, when the program starts; opened hours later, its "Fecha" and
// "Hora" show the moment it is opened, not the one it was loaded at.
TEST_F(AgendaWindowTest, FechaAndHoraShowWhenTheAgendaIsOpened) {
    window->showMinimized();
    auto shown = [this](const char* box) {
        return window->findChild<QWidget*>(QString::fromLatin1(box))->property("text").toString();
    };
    auto mostrar = [this] {
        QMenu* menu = window->trayMenu();
        menu->popup(QPoint(40, 40)); // where the tray icon was right-clicked
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(0)).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
    };
    host::Clock::set(QDateTime(now.date().addDays(1), QTime(15, 42, 10)));
    mostrar();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isVisible() && !window->isMinimized(); }, 2000));
    EXPECT_EQ(shown("DTPicker1"), QStringLiteral("11/05/2024"));
    EXPECT_EQ(shown("DTPicker2"), QStringLiteral("15:42"));
    // A time the user typed stays while the agenda stands open.
    auto* hora = window->findChild<QWidget*>(QStringLiteral("DTPicker2"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, hora->mapTo(window.get(), QPoint(8, 8)));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("18:00"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    host::Clock::set(QDateTime(now.date().addDays(1), QTime(16, 10)));
    mostrar();
    EXPECT_EQ(shown("DTPicker2"), QStringLiteral("18:00"));
}

// A task written on the pad, its hour typed, the agenda closed by its close box (to the tray, no
// question) and brought back later: the pad shows the text and the hour the user typed, and
// "Colocar Tarea" places the task at that hour. A pad with nothing written shows the moment again.
TEST_F(AgendaWindowTest, ThePadKeepsItsHourWithItsTextAcrossTheCloseBox) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto shown = [this](const char* box) {
        return window->findChild<QWidget*>(QString::fromLatin1(box))->property("text").toString();
    };
    auto closeBoxThenMostrar = [this] {
        // What the close box does (the window manager's close: to the tray, no question).
        window->hideToTray();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 2000));
        EXPECT_TRUE(window->tray()->ActivateWindows(QStringLiteral("Agenda"))); // "Mostrar"
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->isVisible(); }, 2000));
    };
    auto* pad = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    QTest::mouseClick(pad->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClicks(pad, QStringLiteral("Audiencia Gomez"));
    auto* hora = window->findChild<QWidget*>(QStringLiteral("DTPicker2"));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, hora->mapTo(window.get(), QPoint(8, 8)));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("22:29"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(shown("DTPicker2"), QStringLiteral("22:29"));

    host::Clock::set(now.addSecs(2 * 3600 + 5 * 60));
    closeBoxThenMostrar();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(pad->toPlainText(), QStringLiteral("Audiencia Gomez"));
    EXPECT_EQ(shown("DTPicker2"), QStringLiteral("22:29"));
    clickButton("ButtonColocar");
    EXPECT_EQ(firm.value(QStringLiteral("select hora from agenda where Nota = 'Audiencia Gomez'")).toString(),
              QStringLiteral("22:29"));

    // Placed, the pad holds nothing: closed and brought back, it shows the moment it comes up.
    ASSERT_TRUE(pad->toPlainText().isEmpty());
    host::Clock::set(QDateTime(now.date(), QTime(16, 35)));
    closeBoxThenMostrar();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(shown("DTPicker2"), QStringLiteral("16:35"));
}

TEST_F(AgendaWindowTest, AgendaFileThatIsALinkIsNeitherReadNorWritten) {
    window.reset();
    const QString target = QDir(firm.dir.path()).filePath(QStringLiteral("notas-del-sistema.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("contenido ajeno a la agenda\n");
    }
    const QString agendaFile = QDir(firm.dir.path()).filePath(QStringLiteral("Datos.dat"));
    QFile::remove(agendaFile);
    ASSERT_TRUE(QFile::link(target, agendaFile));
    host::MessageBoxes::clearShown();
    window = std::make_unique<AgendaWindow>();
    ASSERT_FALSE(host::MessageBoxes::shown().isEmpty()) << "told at once";
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("enlace")));
    host::MessageBoxes::clearShown();
    typeAndPlace(QStringLiteral("Pagar la tasa"));
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("enlace")));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("contenido ajeno a la agenda\n"));
    EXPECT_TRUE(QFileInfo(agendaFile).isSymLink());
    EXPECT_EQ(window->store().count(), 0);
    EXPECT_EQ(firm.value(QStringLiteral("select count(*) from agenda")).toInt(), 0);
}

TEST_F(AgendaWindowTest, PrintedListingsGoInTheOrderOfTheDay) {
    // Tasks of an older table keep "am/pm"; those placed now keep the time on 24 hours.
    firm.exec(QStringLiteral("insert into agenda (id, Nota, fecha, hora, tipo) values "
                             "(1, 'tarde', '2024-05-10', '01:30 pm', 'Civil'),"
                             "(2, 'mediodia', '2024-05-10', '12:15 pm', 'Civil'),"
                             "(3, 'manana', '2024-05-10', '09:05 am', 'Civil'),"
                             "(4, 'medianoche', '2024-05-10', '12:10 am', 'Civil'),"
                             "(5, 'noche', '2024-05-10', '11:45 pm', 'Civil'),"
                             "(6, 'otro dia', '2024-05-09', '08:00 pm', 'Civil'),"
                             "(7, 'siesta', '2024-05-10', '14:45', 'Civil'),"
                             "(8, 'madrugada', '2024-05-10', '00:40', 'Civil'),"
                             "(9, 'cena', '2024-05-10', '22:29', 'Civil')"));
    auto column = [this](const char* field) {
        QStringList out;
        auto& rs = firm.env->rsAgenda2();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << rs.value(QString::fromLatin1(field)).toString();
        return out;
    };
    auto notes = [&column] { return column("Nota"); };
    clickButton("XPButton2"); // "Imprimir Agenda"
    clickButton("XPButton4"); // "Imprimir Del Dia": today, "Civil"
    EXPECT_EQ(notes(),
              (QStringList{QStringLiteral("medianoche"), QStringLiteral("madrugada"),
                           QStringLiteral("manana"), QStringLiteral("mediodia"), QStringLiteral("tarde"),
                           QStringLiteral("siesta"), QStringLiteral("cena"), QStringLiteral("noche")}));
    // The listing prints every time on 24 hours.
    EXPECT_EQ(column("hora"),
              (QStringList{QStringLiteral("00:10"), QStringLiteral("00:40"), QStringLiteral("09:05"),
                           QStringLiteral("12:15"), QStringLiteral("13:30"), QStringLiteral("14:45"),
                           QStringLiteral("22:29"), QStringLiteral("23:45")}));
    // The period's start typed over the day of its picker.
    auto* from = window->findChild<widgets::DatePicker*>(QStringLiteral("DTPicker4"));
    QLineEdit* field = from; // the picker is the box
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(6, field->height() / 2));
    QTest::keyClicks(from, QStringLiteral("09052024"));
    ASSERT_EQ(from->value(), QDate(2024, 5, 9));
    clickButton("XPButton3"); // "Imprimir Periodo": the 9th and the 10th
    EXPECT_EQ(
        notes(),
        (QStringList{QStringLiteral("otro dia"), QStringLiteral("medianoche"), QStringLiteral("madrugada"),
                     QStringLiteral("manana"), QStringLiteral("mediodia"), QStringLiteral("tarde"),
                     QStringLiteral("siesta"), QStringLiteral("cena"), QStringLiteral("noche")}));
}

// The desktop holds at most ten notes at once: a firm back from its holidays with more tasks due
// sees ten, is told once of the rest, and the rest stay due; a note the user closes makes room for
// the next one, without telling again. The bound is stated here as the user is told it, not read
// from the code, so that a bound changed by mistake is seen.
constexpr int kTenNotesAtOnce = 10;

TEST_F(AgendaWindowTest, TenTasksDueShowTenNotesAndAnEleventhWaits) {
    const struct {
        int due;
        const char* told; // nullptr: nothing to tell
    } cases[] = {{10, nullptr}, {11, "Hay 1 tarea vencida más"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.due);
        for (DesktopNote* n : window->notes())
            delete n;
        window.reset();
        writeDueTasks(c.due);
        host::MessageBoxes::clearShown();
        window = std::make_unique<AgendaWindow>();
        ASSERT_TRUE(QTest::qWaitFor([this] { return shownFlags() >= kTenNotesAtOnce; }, 5000));
        letTheAlarmTick(2);
        EXPECT_EQ(window->notes().size(), kTenNotesAtOnce);
        EXPECT_EQ(shownFlags(), kTenNotesAtOnce);
        EXPECT_EQ(window->store().due(now).size(), c.due - kTenNotesAtOnce);
        if (!c.told) {
            EXPECT_TRUE(host::MessageBoxes::shown().isEmpty());
            continue;
        }
        ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
        EXPECT_TRUE(shownmessages::at(0).text.startsWith(QString::fromUtf8(c.told)))
            << qPrintable(shownmessages::at(0).text);
        EXPECT_TRUE(shownmessages::at(0).text.contains(QStringLiteral("hasta 10 notas")));
    }
}

// The alarm's word that more tasks are due than notes can show comes while the user goes on typing
// the next task: it is told beside the note pad and takes no key, so the text typed next is the
// next task's (a message box took it, and its "Aceptar" took the blank, and the next task was
// stored with the text of the one before). The boxes are real here, not scripted: the user's hands
// act from the event loop, a key at a time, on whatever has the keyboard then, as a user who types
// on without looking up does.
TEST_F(AgendaWindowTest, TheAlarmsNoticeTakesNoKeyFromTheNextTask) {
    window.reset();
    writeDueTasks(kTenNotesAtOnce);
    window = std::make_unique<AgendaWindow>();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->notes().size() == kTenNotesAtOnce; }, 5000));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* pad = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    auto* colocar = window->findChild<qkxp::XPButton*>(QStringLiteral("ButtonColocar"));
    ASSERT_TRUE(pad && colocar);
    host::MessageBoxes::clearShown();
    host::MessageBoxes::setScripted(false);

    bool toldBeside = false;
    app::testing::TypingOn hands;
    const auto freshTask = [&](const QString& text) {
        hands.click(pad->viewport(), QPoint(20, 20));
        hands.key(Qt::Key_A, Qt::ControlModifier);
        hands.key(Qt::Key_Delete);
        hands.keys(text);
        hands.click(colocar); // "Colocar Tarea"
    };
    freshTask(QStringLiteral("Llamar al perito")); // due at once: an eleventh note has to wait
    hands.then([&] { toldBeside = host::MessageBoxes::shownBeside(pad) != nullptr; });
    freshTask(QStringLiteral("Presentar escrito"));
    const bool finished = hands.run(window.get());
    host::MessageBoxes::setScripted(true);
    ASSERT_TRUE(finished);

    ASSERT_EQ(host::MessageBoxes::shown().size(), 1);
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Hay 1 tarea vencida más")));
    EXPECT_TRUE(toldBeside) << "told beside the note pad";
    EXPECT_EQ(firm.value(QStringLiteral("select group_concat(Nota, '|') from agenda")).toString(),
              QStringLiteral("Llamar al perito|Presentar escrito"));
    EXPECT_EQ(window->store().record(window->store().count()).Nota.trimmed(),
              QStringLiteral("Presentar escrito"));
}

TEST_F(AgendaWindowTest, ManyTasksDueAtOnceShowUpToTheBoundAndTheRestWait) {
    constexpr int kDue = kTenNotesAtOnce + 15;
    window.reset();
    writeDueTasks(kDue);
    host::MessageBoxes::clearShown();
    window = std::make_unique<AgendaWindow>();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->notes().size() >= kTenNotesAtOnce; }, 5000));
    letTheAlarmTick(2);
    EXPECT_EQ(window->notes().size(), kTenNotesAtOnce);
    EXPECT_EQ(shownFlags(), kTenNotesAtOnce);
    EXPECT_EQ(window->store().due(now).size(), kDue - kTenNotesAtOnce) << "the rest stay due";
    ASSERT_EQ(host::MessageBoxes::shown().size(), 1) << "told once, not at every tick";
    EXPECT_TRUE(shownmessages::at(0).text.startsWith(QStringLiteral("Hay 15 tareas vencidas más")))
        << qPrintable(shownmessages::at(0).text);
    EXPECT_NE(window->tray()->balloonText(), QString()) << "told in the tray, where the agenda is";
    QStringList first;
    for (DesktopNote* n : window->notes())
        first << n->record().Nota.trimmed();
    EXPECT_TRUE(first.contains(QStringLiteral("Vencimiento 1")));
    EXPECT_FALSE(first.contains(QStringLiteral("Vencimiento %1").arg(kTenNotesAtOnce + 1)));

    // The user closes one note with its close button: the next task's note takes its place.
    QPointer<DesktopNote> note = window->notes().first();
    note->BuildNotePicture();
    const QPointF button(note->width() - 12, 12);
    QMouseEvent press(QEvent::MouseButtonPress, button, note->mapToGlobal(button), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, button, note->mapToGlobal(button), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(note, &press);
    QApplication::sendEvent(note, &release);
    ASSERT_TRUE(QTest::qWaitFor([&note] { return note.isNull(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownFlags() == kTenNotesAtOnce + 1; }, 3000));
    EXPECT_EQ(window->notes().size(), kTenNotesAtOnce);
    EXPECT_EQ(window->notes().last()->record().Nota.trimmed(),
              QStringLiteral("Vencimiento %1").arg(kTenNotesAtOnce + 1));
    EXPECT_EQ(host::MessageBoxes::shown().size(), 1);
}
