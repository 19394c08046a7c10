// The case folder's cases of the acting-row table: the cédula, mandamiento or oficio a panel shows
// is the row its "Guardar" writes, whatever another window did to the shared notice lists since the
// pick, and a notice another copy of the program deleted meanwhile is told, not written.

#include "ActingRow.h"
#include "ActingRowSteps.h"

#include "../../testsupport/UserHand.h"
#include "mainwindow/DueDateAlerts.h"
#include "widgets/WndShow.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using app::testing::ActingRowCase;
using app::testing::anotherCopy;
using app::testing::ProgramFirm;

const QDate kToday(2026, 12, 13);

struct Kind {
    const char* name;
    const char* table;
    const char* number; // the notice's number column
    const char* client; // its client column
    const char* grid;
    const char* numberBox;
    const char* saveButton;
    const char* noun;    // as the question names it
    const char* court;   // its court box
    const char* notes;   // its notes box
    const char* dueDate; // the box of the date it goes back to court
};
const Kind kCedula{"cedulas",    "cedula", "cedulaid",   "carpetaid", "DataGrid1", "XPText1",
                   "XPButton13", "cedula", "DataCombo3", "Text1",     "DTPicker3"};
const Kind kMandamiento{"mandamientos", "mandamiento", "mandamientosid", "carpetaid", "DataGrid2", "XPText4",
                        "XPButton14",   "Mandamiento", "DataCombo2",     "Text2",     "DTPicker6"};
const Kind kOficio{"oficios",    "oficios", "oficiosid",  "caarpetaid", "DataGrid3", "XPText7",
                   "XPButton15", "Oficio",  "DataCombo1", "Text3",      "DTPicker9"};

// One client's case with three notices of the kind, numbered 10, 20 and 30; 20 is picked, and it
// is the one not due today, which the main window's list of what falls due leaves out.
void seed(ProgramFirm& firm, const Kind& k) {
    host::Clock::set(QDateTime(kToday, QTime(10, 0)));
    firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado 1', 0)"));
    firm.exec(QStringLiteral("insert into clientes (inscrip, apellido) values ('30111222', 'PEÑA')"));
    firm.exec(
        QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, jusgado) "
                       "values ('PEÑA ANA', 'Peña c/ Gómez', 1234, 1, 'Juzgado 1')"));
    for (const int number : {10, 20, 30})
        firm.exec(
            QStringLiteral("insert into %1 (%2, %3, expediente, jusgado, fechadevolucion, notas) values "
                           "(?, 1, 1, 'Juzgado 1', ?, 'nota')")
                .arg(QLatin1String(k.table), QLatin1String(k.number), QLatin1String(k.client)),
            {number, number == 20 ? QDate(2027, 1, 5) : kToday});
    auto& c = app::context();
    c.ContextoCliente = 1;
    c.CarpetaVuelveAClientes = 1;
    c.ClienteActual = QStringLiteral("1");
    c.ExpedienteActual = 1;
}

QWidget* openFolder(ProgramFirm&) {
    QWidget* window = app::Modules::window(QStringLiteral("Form5"));
    if (!window) return nullptr;
    // The panels slide in without the effect's pauses.
    if (auto* effect = window->findChild<widgets::WndShow*>(QStringLiteral("WndShow1"))) {
        effect->stepInterval = 0;
        effect->steps = 2;
    }
    app::testing::showSettled(*window);
    return window;
}

void pickTwenty(QWidget& window, const Kind& k) {
    auto* grid = window.findChild<widgets::DataGrid*>(QString::fromLatin1(k.grid));
    ASSERT_TRUE(grid && grid->recordset());
    const data::Recordset& rs = *grid->recordset();
    for (int row = 0; row < rs.recordCount(); ++row)
        if (rs.valueAt(row, QString::fromLatin1(k.number)).toInt() == 20) {
            app::testing::clickRow(grid, row);
            return;
        }
    FAIL() << k.grid << " does not list notice 20";
}

void typeNumber(QWidget& window, const Kind& k, const QString& number) {
    app::testing::typeOver(app::testing::typingLine(window, k.numberBox), number);
}

void save(QWidget& window, const Kind& k) {
    host::MessageBoxes::scriptAnswers({host::vbYes});
    app::testing::press(window, k.saveButton);
}

// The main window's alert panel counts what falls due, reopening the shared notice lists.
void mainWindowCountsWhatFallsDue(ProgramFirm& firm) {
    (void)app::countDue(*firm.env, kToday);
}

// The user picks notice 20 and types 2.001 as its number.
void pickTwentyAndRenumber(QWidget& w, const Kind& k) {
    pickTwenty(w, k);
    typeNumber(w, k, QStringLiteral("2.001"));
}

QString numbersStored(ProgramFirm& firm, const Kind& k) {
    return firm
        .value(QStringLiteral("select group_concat(%2, ' ') from (select * from %1 order by %2)")
                   .arg(QLatin1String(k.table), QLatin1String(k.number)))
        .toString();
}

ActingRowCase changeTheNoticeShown(const Kind& k) {
    return {std::string(k.name) + "_change_the_notice_shown",
            [&k](ProgramFirm& firm) { seed(firm, k); },
            openFolder,
            [&k](ProgramFirm&, QWidget& w) { pickTwentyAndRenumber(w, k); },
            mainWindowCountsWhatFallsDue,
            [&k](ProgramFirm&, QWidget& w) { save(w, k); },
            [&k](ProgramFirm& firm) {
                EXPECT_EQ(numbersStored(firm, k).toStdString(), "10 30 2001");
                // The question names the notice it acts on.
                const QString asked = ProgramFirm::shownTexts().value(0);
                EXPECT_TRUE(asked.contains(
                    QStringLiteral("%1 Nº 20: su número pasa de 20 a 2001.").arg(QLatin1String(k.noun))))
                    << qPrintable(asked);
            }};
}

// Another copy of the program stores a note on the notice while this user types its number: both
// stay, and the panel shows the note as stored.
ActingRowCase changeKeepsWhatAnotherCopyStored(const Kind& k) {
    return {std::string(k.name) + "_change_keeps_what_another_copy_stored",
            [&k](ProgramFirm& firm) { seed(firm, k); },
            openFolder,
            [&k](ProgramFirm&, QWidget& w) { pickTwentyAndRenumber(w, k); },
            [&k](ProgramFirm& firm) {
                anotherCopy(firm,
                            QStringLiteral("update %1 set notas = 'nota de la otra copia' where %2 = 20")
                                .arg(QLatin1String(k.table), QLatin1String(k.number)));
            },
            [&k](ProgramFirm&, QWidget& w) { save(w, k); },
            [&k](ProgramFirm& firm) {
                EXPECT_EQ(numbersStored(firm, k).toStdString(), "10 30 2001");
                EXPECT_EQ(firm.value(QStringLiteral("select notas from %1 where %2 = 2001")
                                         .arg(QLatin1String(k.table), QLatin1String(k.number)))
                              .toString()
                              .toStdString(),
                          "nota de la otra copia");
            }};
}

// Another copy of the program deletes the notice while this user types its number, and the main
// window's alerts reopen the shared notice lists: the save says the notice is gone and stores nothing,
// neither in another notice nor as a new one.
ActingRowCase changeANoticeAnotherCopyDeleted(const Kind& k) {
    return {std::string(k.name) + "_change_a_notice_another_copy_deleted",
            [&k](ProgramFirm& firm) { seed(firm, k); },
            openFolder,
            [&k](ProgramFirm&, QWidget& w) { pickTwentyAndRenumber(w, k); },
            [&k](ProgramFirm& firm) {
                anotherCopy(firm, QStringLiteral("delete from %1 where %2 = 20")
                                      .arg(QLatin1String(k.table), QLatin1String(k.number)));
                mainWindowCountsWhatFallsDue(firm);
            },
            [&k](ProgramFirm&, QWidget& w) { save(w, k); },
            [&k](ProgramFirm& firm) {
                EXPECT_EQ(numbersStored(firm, k).toStdString(), "10 30");
                const QStringList told = ProgramFirm::shownTexts();
                ASSERT_EQ(told.size(), 1) << qPrintable(told.join('\n'));
                EXPECT_TRUE(told.first().contains(QStringLiteral("ya no existe")))
                    << qPrintable(told.first());
            }};
}

// The user gives notice 20 another court; while the question of the save waits, another copy
// renames that court: the notice is stored under the court's name of now, not under a name no court
// of the list has.
ActingRowCase changeTakesTheNameAnotherCopyGaveTheCourt(const Kind& k) {
    return {std::string(k.name) + "_change_takes_the_name_another_copy_gave_the_court_while_asked",
            [&k](ProgramFirm& firm) {
                seed(firm, k);
                firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado 2', 0)"));
            },
            openFolder,
            [&k](ProgramFirm&, QWidget& w) {
                pickTwenty(w, k);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                app::testing::pickFromList(w.findChild<widgets::DataCombo*>(QString::fromLatin1(k.court)),
                                           QStringLiteral("Juzgado 2"));
            },
            [](ProgramFirm& firm) {
                app::testing::anotherCopyWhileAsked(
                    firm, QStringLiteral(
                              "update jusgado set juzgado = 'Juzgado 2 bis' where juzgado = 'Juzgado 2'"));
            },
            [&k](ProgramFirm&, QWidget& w) { save(w, k); },
            [&k](ProgramFirm& firm) {
                EXPECT_EQ(firm.value(QStringLiteral("select jusgado from %1 where %2 = 20")
                                         .arg(QLatin1String(k.table), QLatin1String(k.number)))
                              .toString()
                              .toStdString(),
                          "Juzgado 2 bis");
            }};
}

// The user adds to the notes of notice 20 while another copy stores other notes in it: the save
// says so, and the user takes the other copy's notes, which the panel then shows; the number typed
// here is stored beside them.
ActingRowCase notesBothCopiesChanged(const Kind& k) {
    return {std::string(k.name) + "_change_asks_about_notes_both_copies_changed",
            [&k](ProgramFirm& firm) { seed(firm, k); },
            openFolder,
            [&k](ProgramFirm&, QWidget& w) {
                pickTwentyAndRenumber(w, k);
                auto* notes = w.findChild<QPlainTextEdit*>(QString::fromLatin1(k.notes));
                ASSERT_TRUE(notes);
                notes->setFocus();
                QTest::keyClick(notes, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(notes, QStringLiteral(" de esta copia"));
            },
            [&k](ProgramFirm& firm) {
                anotherCopy(firm,
                            QStringLiteral("update %1 set notas = 'nota de la otra copia' where %2 = 20")
                                .arg(QLatin1String(k.table), QLatin1String(k.number)));
            },
            [&k](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes, host::vbNo});
                app::testing::press(w, k.saveButton);
                auto* notes = w.findChild<QPlainTextEdit*>(QString::fromLatin1(k.notes));
                ASSERT_TRUE(notes);
                EXPECT_EQ(notes->toPlainText().toStdString(), "nota de la otra copia");
            },
            [&k](ProgramFirm& firm) {
                const QStringList asked = ProgramFirm::shownTexts();
                ASSERT_EQ(asked.size(), 2) << asked.join('|').toStdString();
                EXPECT_TRUE(asked[1].contains(QStringLiteral("en las notas de la cédula")))
                    << asked[1].toStdString();
                EXPECT_EQ(firm.value(QStringLiteral("select %2 || ':' || notas from %1 where %2 = 2001")
                                         .arg(QLatin1String(k.table), QLatin1String(k.number)))
                              .toString()
                              .toStdString(),
                          "2001:nota de la otra copia");
            }};
}

// Notice 20 as another program left it: its court in other letters than the list's, no amount, and
// its dates in forms of its own (a day first, a julian day number, a month without its zero).
void seedAsAnotherProgramWroteIt(ProgramFirm& firm, const Kind& k) {
    seed(firm, k);
    firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado Civil 2', 7)"));
    anotherCopy(firm, QStringLiteral("update %1 set jusgado = 'JUZGADO 1', monto = NULL, fechadevolucion = "
                                     "'05/01/2027', fechaentrega = 2461375.5, fechadiligencia = '2026-12-2' "
                                     "where %2 = 20")
                          .arg(QLatin1String(k.table), QLatin1String(k.number)));
}

// The user changes only the notes of a notice whose other fields show otherwise than they are
// stored, while another copy moves it to another court: the save writes the notes, and every
// other field stays as stored, the other copy's court and department with it.
ActingRowCase notesLeaveEveryOtherField(const Kind& k) {
    return {
        std::string(k.name) + "_notes_leave_every_other_field_as_stored",
        [&k](ProgramFirm& firm) { seedAsAnotherProgramWroteIt(firm, k); },
        openFolder,
        [&k](ProgramFirm&, QWidget& w) {
            pickTwenty(w, k);
            // The due date another program wrote day first is read as that date.
            auto* due = w.findChild<QLineEdit*>(QString::fromLatin1(k.dueDate));
            ASSERT_TRUE(due);
            EXPECT_EQ(due->text().toStdString(), "05/01/2027");
            app::testing::typeOver(w.findChild<QWidget*>(QString::fromLatin1(k.notes)),
                                   QStringLiteral("cambia la nota"));
        },
        [&k](ProgramFirm& firm) {
            anotherCopy(firm, QStringLiteral("update %1 set jusgado = 'Juzgado Civil 2', iddepto = 7 where "
                                             "%2 = 20")
                                  .arg(QLatin1String(k.table), QLatin1String(k.number)));
            mainWindowCountsWhatFallsDue(firm);
        },
        [&k](ProgramFirm&, QWidget& w) { save(w, k); },
        [&k](ProgramFirm& firm) {
            EXPECT_EQ(firm.value(QStringLiteral("select jusgado || '|' || iddepto || '|' || quote(monto) || "
                                                "'|' || quote(fechadevolucion) || '|' || quote(fechaentrega) "
                                                "|| '|' || quote(fechadiligencia) || '|' || notas from %1 "
                                                "where %2 = 20")
                                     .arg(QLatin1String(k.table), QLatin1String(k.number)))
                          .toString()
                          .toStdString(),
                      "Juzgado Civil 2|7|NULL|'05/01/2027'|2461375.5|'2026-12-2'|cambia la nota");
        }};
}

const app::testing::ActingRowCases kCases({
    notesLeaveEveryOtherField(kCedula),
    notesLeaveEveryOtherField(kMandamiento),
    notesLeaveEveryOtherField(kOficio),
    notesBothCopiesChanged(kCedula),
    changeTakesTheNameAnotherCopyGaveTheCourt(kCedula),
    changeTakesTheNameAnotherCopyGaveTheCourt(kMandamiento),
    changeTakesTheNameAnotherCopyGaveTheCourt(kOficio),
    changeKeepsWhatAnotherCopyStored(kCedula),
    changeTheNoticeShown(kCedula),
    changeTheNoticeShown(kMandamiento),
    changeTheNoticeShown(kOficio),
    changeANoticeAnotherCopyDeleted(kCedula),
    changeANoticeAnotherCopyDeleted(kMandamiento),
    changeANoticeAnotherCopyDeleted(kOficio),
});

} // namespace
