// The agenda edits and deletes the task the user right-clicked, found by its identity in the
// agenda file, after another program changed the file between the pick and the choice (the alarm's
// next tick reads the file again), and says so when that task is no longer there.

#include "ActingRowSteps.h"

#include "agenda/AgendaStore.h"
#include "agenda/AgendaWindow.h"
#include "host/Services.h"
#include "host/tests/TestTime.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTest>
#include <QTreeView>

namespace {

using app::Modules;
using app::testing::ActingRowCase;
using app::testing::ActingRowCases;
using app::testing::press;
using app::testing::ProgramFirm;
using app::testing::TestFirm;

const QDateTime kNow(QDate(2024, 5, 10), QTime(10, 0));
const char* const kTasks[] = {"primera", "segunda", "tercera"};

// Three tasks of the coming days, in the file and the table; the user picks the second.
void seedTasks(ProgramFirm& firm) {
    host::Clock::set(kNow);
    agenda::AgendaStore store(firm.dir.path(), firm.env.get());
    ASSERT_TRUE(store.open().ok);
    for (int i = 0; i < 3; ++i) {
        agenda::TaskInput t;
        t.fecha = kNow.date().addDays(10 + i);
        t.hora = QTime(9 + i, 30);
        t.nota = QString::fromLatin1(kTasks[i]);
        t.tipo = QStringLiteral("Civil");
        ASSERT_TRUE(store.add(t).ok);
    }
}

agenda::AgendaWindow* agendaWindow() {
    return qobject_cast<agenda::AgendaWindow*>(Modules::openWindow(QStringLiteral("Form99")));
}

// The agenda as "Tareas" shows it.
QWidget* openAgenda(ProgramFirm&) {
    return app::testing::openShown("Form99");
}

// A right click on the second task of the list: its menu opens.
void rightClickTheSecondTask(QWidget& w) {
    auto* list = w.findChild<QTreeView*>(QStringLiteral("ListView1"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->index(1, 1).data().toString(), QStringLiteral("segunda"));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                      list->visualRect(list->model()->index(1, 1)).center());
    QMenu* menu = w.findChild<QMenu*>(QStringLiteral("MenuPopUP"));
    ASSERT_TRUE(menu && QTest::qWaitFor([menu] { return menu->isVisible(); }, testtime::kServerTime));
}

void chooseFromTheMenu(QWidget& w, const QString& item) {
    QMenu* menu = w.findChild<QMenu*>(QStringLiteral("MenuPopUP"));
    ASSERT_TRUE(menu && menu->isVisible());
    for (QAction* a : menu->actions())
        if (a->text() == item) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, testtime::kServerTime));
}

// Another program takes a task out of the agenda file and the table (a copy restored, a program of
// its own): the file is written anew in its place. The agenda reads it again at its next tick.
void anotherProgramRemoves(ProgramFirm& firm, const char* note) {
    const QString path = QDir(firm.dir.path()).filePath(QStringLiteral("Datos.dat"));
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray all = in.readAll();
    in.close();
    QByteArray kept;
    for (qsizetype at = 0; at + agenda::kRecordLength <= all.size(); at += agenda::kRecordLength) {
        const QByteArray record = all.mid(at, agenda::kRecordLength);
        if (agenda::AgendaRecord::decode(record).Nota.trimmed() != QLatin1String(note)) kept += record;
    }
    ASSERT_EQ(kept.size(), all.size() - agenda::kRecordLength);
    QSaveFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kept);
    ASSERT_TRUE(out.commit());
    app::testing::anotherCopy(firm, QStringLiteral("delete from agenda where Nota = ?"),
                              {QString::fromLatin1(note)});
    agenda::AgendaWindow* w = agendaWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->store().count() == 2; }, testtime::kServerTime))
        << "the alarm read the file again";
}

// The tasks of the file, in its order, and of the table.
QStringList fileNotes(ProgramFirm& firm) {
    QFile in(QDir(firm.dir.path()).filePath(QStringLiteral("Datos.dat")));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray all = in.readAll();
    QStringList notes;
    for (qsizetype at = 0; at + agenda::kRecordLength <= all.size(); at += agenda::kRecordLength)
        notes << agenda::AgendaRecord::decode(all.mid(at, agenda::kRecordLength)).Nota.trimmed();
    return notes;
}

QString tableNotes(ProgramFirm& firm) {
    return firm
        .value(
            QStringLiteral("select group_concat(Nota, ',') from (select Nota from agenda order by autoid)"))
        .toString();
}

// Asked before "Actualizar" writes the second task with the text typed over it.
const QString kRenameQuestion = QStringLiteral(
    "Esta por modificar la tarea del 21/05/2024 10:30 (\"segunda\"): el dato pasa de «segunda» a «segunda, "
    "corregida».¿Continua?");

void typeOnThePad(QWidget& w, const QString& text) {
    auto* pad = w.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    ASSERT_TRUE(pad);
    QTest::mouseClick(pad->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(pad, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pad, Qt::Key_Delete);
    QTest::keyClicks(pad, text);
}

// The second task right-clicked ("Eliminar" chosen from its menu, or "Editar" and a new text
// typed then "Actualizar"), after another program took the task `removed` out of the file.
ActingRowCase agendaCase(const char* name, const char* removed, bool edit,
                         std::function<void(ProgramFirm&)> check) {
    return {name,
            seedTasks,
            openAgenda,
            [edit](ProgramFirm&, QWidget& w) {
                rightClickTheSecondTask(w);
                if (!edit) return;
                chooseFromTheMenu(w, QStringLiteral("Editar"));
                typeOnThePad(w, QStringLiteral("segunda, corregida"));
            },
            [removed](ProgramFirm& firm) { anotherProgramRemoves(firm, removed); },
            [edit](ProgramFirm&, QWidget& w) {
                if (edit) {
                    // "Sí" to the question that names the task and its new text.
                    host::MessageBoxes::scriptAnswers({host::vbYes});
                    press(w, "ButtonColocar");
                } else {
                    host::MessageBoxes::scriptAnswers({host::vbYes});
                    chooseFromTheMenu(w, QStringLiteral("Eliminar"));
                }
            },
            std::move(check)};
}

const ActingRowCase kDeleteAfterTheFileChanged = agendaCase(
    "agenda_delete_after_another_program_changed_the_file", "primera", false, [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts(),
                  QStringList{QStringLiteral("Esta por eliminar la tarea del 21/05/2024 10:30 (\"segunda\") "
                                             "¿Continua?")});
        EXPECT_EQ(fileNotes(firm), QStringList{QStringLiteral("tercera")});
        EXPECT_EQ(tableNotes(firm), QStringLiteral("tercera"));
    });

const ActingRowCase kDeleteOfATaskGone =
    agendaCase("agenda_delete_of_a_task_another_program_removed", "segunda", false, [](ProgramFirm& firm) {
        EXPECT_EQ(
            TestFirm::shownTexts(),
            (QStringList{
                QStringLiteral("Esta por eliminar la tarea del 21/05/2024 10:30 (\"segunda\") ¿Continua?"),
                QStringLiteral("La tarea del 21/05/2024 10:30 (\"segunda\") ya no está en la agenda: "
                               "otro usuario o programa la quitó. No se cambió nada.")}));
        EXPECT_EQ(fileNotes(firm), (QStringList{QStringLiteral("primera"), QStringLiteral("tercera")}));
        EXPECT_EQ(tableNotes(firm), QStringLiteral("primera,tercera"));
    });

const ActingRowCase kUpdateAfterTheFileChanged = agendaCase(
    "agenda_update_after_another_program_changed_the_file", "primera", true, [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts(), QStringList{kRenameQuestion});
        EXPECT_EQ(fileNotes(firm),
                  (QStringList{QStringLiteral("segunda, corregida"), QStringLiteral("tercera")}));
        EXPECT_EQ(tableNotes(firm), QStringLiteral("segunda, corregida,tercera"));
    });

const ActingRowCase kUpdateOfATaskGone =
    agendaCase("agenda_update_of_a_task_another_program_removed", "segunda", true, [](ProgramFirm& firm) {
        const QStringList told = TestFirm::shownTexts();
        ASSERT_EQ(told.size(), 2);
        EXPECT_EQ(told[0], kRenameQuestion);
        EXPECT_TRUE(
            told[1].startsWith(QStringLiteral("La tarea que se estaba editando ya no está en la agenda")))
            << qPrintable(told[1]);
        EXPECT_EQ(fileNotes(firm), (QStringList{QStringLiteral("primera"), QStringLiteral("tercera")}));
        EXPECT_EQ(tableNotes(firm), QStringLiteral("primera,tercera"));
    });

// Another copy of the program, started first on the same data folder, holds the agenda file: this
// copy's agenda only reads it. The other copy's user changes the second task's text and ends that
// copy; this user, who had opened the task to edit before, picks another type and presses
// "Actualizar": the agenda is this copy's now, and it writes the type alone, keeping the other
// copy's text, in the file and in the table.
struct OtherCopy {
    std::unique_ptr<data::DataEnvironment> env;
    std::unique_ptr<agenda::AgendaStore> agenda;
};
OtherCopy& otherCopy() {
    static OtherCopy copy;
    return copy;
}

void seedWithAnotherCopyHoldingTheAgenda(ProgramFirm& firm) {
    seedTasks(firm);
    OtherCopy& e = otherCopy();
    e.env = std::make_unique<data::DataEnvironment>();
    ASSERT_TRUE(
        e.env->open(firm.dir.filePath(QStringLiteral("quarnel.db")), data::OpenMode::ExistingOnly).ok());
    e.agenda = std::make_unique<agenda::AgendaStore>(firm.dir.path(), e.env.get());
    ASSERT_TRUE(e.agenda->open().ok);
    ASSERT_FALSE(e.agenda->readOnly());
}

// The second task opened to edit, and "Laboral" picked as its type.
void editTheSecondTasksType(QWidget& w) {
    rightClickTheSecondTask(w);
    chooseFromTheMenu(w, QStringLiteral("Editar"));
    app::testing::pickFromList(w.findChild<QComboBox*>(QStringLiteral("Combo2")), QStringLiteral("Laboral"));
}

// The other copy's user changes the second task's text, and that copy ends; this copy's alarm reads
// the file again.
void theOtherCopyChangesTheSecondTasksText(ProgramFirm&) {
    OtherCopy& e = otherCopy();
    const agenda::AgendaRecord second = e.agenda->record(2);
    agenda::TaskInput changed;
    changed.fecha = kNow.date().addDays(11);
    changed.hora = QTime(10, 30);
    changed.nota = QStringLiteral("segunda, según la otra copia");
    changed.tipo = QStringLiteral("Civil");
    ASSERT_TRUE(e.agenda->update(second.autoId(), 2, changed).ok);
    e.agenda.reset();
    e.env.reset();
    agenda::AgendaWindow* w = agendaWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor(
        [w] { return w->store().record(2).Nota.trimmed() == QStringLiteral("segunda, según la otra copia"); },
        testtime::kServerTime))
        << "the alarm read the file again";
}

// The second task as the file and the table hold it: its text, type and time.
void expectTheSecondTask(ProgramFirm& firm, const char* text) {
    QFile in(QDir(firm.dir.path()).filePath(QStringLiteral("Datos.dat")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const agenda::AgendaRecord second =
        agenda::AgendaRecord::decode(in.readAll().mid(agenda::kRecordLength, agenda::kRecordLength));
    EXPECT_EQ((second.Nota.trimmed() + QLatin1Char('/') + second.Tipo.trimmed() + QLatin1Char('/') +
               second.FechaHora.trimmed())
                  .toStdString(),
              std::string(text) + "/Laboral/21/05/2024 10:30");
    EXPECT_EQ(firm.value(QStringLiteral("select Nota || '/' || tipo || '/' || hora from agenda where Nota "
                                        "like 'segunda%'"))
                  .toString()
                  .toStdString(),
              std::string(text) + "/Laboral/10:30");
}

const ActingRowCase kUpdateKeepsWhatAnotherCopyStored{
    "agenda_update_keeps_what_another_copy_stored",
    seedWithAnotherCopyHoldingTheAgenda,
    openAgenda,
    [](ProgramFirm&, QWidget& w) { editTheSecondTasksType(w); },
    theOtherCopyChangesTheSecondTasksText,
    [](ProgramFirm&, QWidget& w) { press(w, "ButtonColocar"); }, // "Actualizar"
    [](ProgramFirm& firm) {
        EXPECT_EQ(TestFirm::shownTexts().join('|').toStdString(), "");
        expectTheSecondTask(firm, "segunda, según la otra copia");
    }};

// As above, and this user typed another text too: "Actualizar" says so, and the user takes the
// other copy's text; the type picked here is stored beside it.
const ActingRowCase kUpdateAsksAboutATextBothCopiesChanged{
    "agenda_update_asks_about_a_text_both_copies_changed",
    seedWithAnotherCopyHoldingTheAgenda,
    openAgenda,
    [](ProgramFirm&, QWidget& w) {
        editTheSecondTasksType(w);
        typeOnThePad(w, QStringLiteral("segunda, corregida"));
    },
    theOtherCopyChangesTheSecondTasksText,
    [](ProgramFirm&, QWidget& w) {
        host::MessageBoxes::scriptAnswers({host::vbYes, host::vbNo});
        press(w, "ButtonColocar"); // "Actualizar"
    },
    [](ProgramFirm& firm) {
        const QStringList asked = TestFirm::shownTexts();
        ASSERT_EQ(asked.size(), 2) << asked.join('|').toStdString();
        EXPECT_EQ(asked[0], kRenameQuestion);
        EXPECT_TRUE(asked[1].contains(QStringLiteral("en el texto de la tarea"))) << asked[1].toStdString();
        expectTheSecondTask(firm, "segunda, según la otra copia");
    }};

const ActingRowCases cases({kDeleteAfterTheFileChanged, kDeleteOfATaskGone, kUpdateAfterTheFileChanged,
                            kUpdateOfATaskGone, kUpdateKeepsWhatAnotherCopyStored,
                            kUpdateAsksAboutATextBothCopiesChanged});

} // namespace
