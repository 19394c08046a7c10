// The client window's cases of the acting-row table: the client of the record panel, the case file
// picked in the client's folder and the related client picked under it are the rows "Guardar" and
// "Eliminar" act on, whatever another window did to the shared lists since the pick, and a row
// another copy of the program deleted meanwhile is told, not written.

#include "ActingRowSteps.h"

#include "clients/ClientsWindow.h"
#include "mainwindow/DueDateAlerts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using app::testing::ActingRowCase;
using app::testing::anotherCopy;
using app::testing::part;
using app::testing::ProgramFirm;

const QDate kToday(2026, 12, 13);

// The firm's three clients, numbered as a user sees them; the one picked is the second.
void seedClients(ProgramFirm& firm) {
    host::Clock::set(QDateTime(kToday, QTime(10, 0)));
    const char* const clients[][3] = {
        {"30111222", "ACOSTA", "ANA"}, {"27345678", "BENÍTEZ", "LUIS"}, {"20111333", "CASTRO", "EVA"}};
    for (const auto& [number, surname, name] : clients)
        firm.exec(
            QStringLiteral("insert into clientes (inscrip, docnum, apellido, nombre) values (?, ?, ?, ?)"),
            {QString::fromLatin1(number), QString::fromLatin1(number), QString::fromUtf8(surname),
             QString::fromLatin1(name)});
    firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado Laboral Nº 3', 0)"));
}

// Luis Benítez's three case files, the second picked, with three related clients.
void seedCases(ProgramFirm& firm) {
    seedClients(firm);
    const qint64 luis =
        firm.value(QStringLiteral("select autoinscrip from clientes where inscrip = '27345678'"))
            .toLongLong();
    for (const auto& [title, number] : {std::pair{"Benítez c/ Acme", 100}, std::pair{"Benítez c/ Sur", 200},
                                        std::pair{"Benítez c/ Norte", 300}})
        firm.exec(
            QStringLiteral("insert into expediente (APELLNOM, descripcion, numexpediente, carpetaid, "
                           "jusgado, fechainicio, retirado, fechadevuelve) values ('BENÍTEZ LUIS', ?, ?, "
                           "?, 'Juzgado Laboral Nº 3', '2026-01-02', -1, '2026-12-20')"),
            {QString::fromUtf8(title), number, luis});
    const qint64 picked =
        firm.value(QStringLiteral("select autoexpediente from expediente where numexpediente = 200"))
            .toLongLong();
    for (const char* surname : {"ACOSTA", "CASTRO", "DÍAZ"})
        firm.exec(QStringLiteral(
                      "insert into relacionacliente (apellido, nombre, idexpediente) values (?, 'X', ?)"),
                  {QString::fromUtf8(surname), picked});
}

QWidget* openClients(ProgramFirm&) {
    app::ClientsWindow::setMemoriainscrip(0);
    QWidget* window = app::Modules::window(QStringLiteral("Form2"));
    if (window) app::testing::showSettled(*window);
    return window;
}

// The row of a grid whose field holds the value, clicked as the user clicks it.
void clickRowWhere(QWidget& window, const char* grid, const char* field, const QVariant& value) {
    auto* g = part<widgets::DataGrid>(window, grid);
    ASSERT_TRUE(g && g->recordset());
    const data::Recordset& rs = *g->recordset();
    for (int row = 0; row < rs.recordCount(); ++row)
        if (rs.valueAt(row, QString::fromLatin1(field)).toString() == value.toString()) {
            app::testing::clickRow(g, row);
            return;
        }
    FAIL() << grid << " lists no row with " << field << " = " << qPrintable(value.toString());
}

// Luis picked as the user picks him: his number typed into the number search, his row clicked.
void pickLuis(QWidget& window) {
    app::testing::typeOver(app::testing::typingLine(window, "XPText14"), QStringLiteral("27.345.678"));
    clickRowWhere(window, "DataGrid2", "inscrip", QStringLiteral("27345678"));
    ASSERT_EQ(part<qkxp::XPText>(window, "XPText1")->text(), QStringLiteral("BENÍTEZ"));
}

// Luis's case folder opened and his second case picked.
void pickCase(QWidget& window) {
    pickLuis(window);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    app::testing::press(window, "XPButton10"); // "Carpeta del Cliente"
    clickRowWhere(window, "DataGrid1", "numexpediente", 200);
}

// Luis picked and his address typed over.
void moveLuis(ProgramFirm&, QWidget& window) {
    pickLuis(window);
    app::testing::typeOver(app::testing::typingLine(window, "XPText3"), QStringLiteral("Belgrano 5"));
}

// His second case picked and its number typed over.
void renumberTheCase(ProgramFirm&, QWidget& window) {
    pickCase(window);
    app::testing::typeOver(part<QWidget>(window, "Text9"), QStringLiteral("2.001"));
}

// The mass mailing of the listings reads every client into the shared client list.
void mailingListsEveryClient(ProgramFirm& firm) {
    ASSERT_TRUE(
        data::ReopenRecordset(firm.env->rsCommand1(), QStringLiteral("select * from clientes order by "
                                                                     "apellido"))
            .ok());
}

// The main window's alert panel counts what falls due, reopening the shared lists of case files
// and notices.
void mainWindowCountsWhatFallsDue(ProgramFirm& firm) {
    (void)app::countDue(*firm.env, kToday);
    ASSERT_TRUE(firm.env->rsexpediente().isOpen());
}

QString clientsAsStored(ProgramFirm& firm) {
    return firm
        .value(QStringLiteral("select group_concat(inscrip || ':' || coalesce(Dir, '-'), ' ') from "
                              "(select * from clientes order by inscrip)"))
        .toString();
}

QString casesAsStored(ProgramFirm& firm) {
    return firm
        .value(QStringLiteral("select group_concat(numexpediente || ':' || descripcion, ' | ') from "
                              "(select * from expediente order by autoexpediente)"))
        .toString();
}

// The delete of Luis Benítez, asked about and answered "Sí", while another copy stores a case file
// of his through `stores` (during the question, or after the answer): asked again, naming the case,
// and answered "No", the client and all that goes with him stay.
app::testing::ActingRowCase
deleteAsksAgainForACaseStoredElsewhere(const char* name,
                                       const std::function<void(ProgramFirm&, const QString&)>& stores) {
    return {name,
            seedClients,
            openClients,
            [](ProgramFirm&, QWidget& w) { pickLuis(w); },
            [stores](ProgramFirm& firm) {
                stores(firm,
                       QStringLiteral("insert into expediente (carpetaid, numexpediente, descripcion, "
                                      "jusgado) values ((select autoinscrip from clientes where inscrip = "
                                      "'27345678'), 400, 'Benítez c/ Oeste', 'Juzgado Laboral Nº 3')"));
            },
            [](ProgramFirm&, QWidget& w) {
                host::MessageBoxes::scriptAnswers({host::vbYes, host::vbNo});
                app::testing::press(w, "XPButton8"); // "Eliminar Cuenta"
                app::testing::lateCopyDone();
            },
            [](ProgramFirm& firm) {
                app::testing::expectAskedAgainNaming(QStringLiteral("- 1 expediente"));
                EXPECT_EQ(clientsAsStored(firm).toStdString(), "20111333:- 27345678:- 30111222:-");
                EXPECT_EQ(casesAsStored(firm).toStdString(), "400:Benítez c/ Oeste");
            }};
}

QString lastMessage() {
    const QStringList texts = ProgramFirm::shownTexts();
    return texts.isEmpty() ? QString() : texts.last();
}

// Case 200 as another program left it: its court in other letters than the list's, its dates in
// forms of its own.
void seedCaseAsAnotherProgramWroteIt(ProgramFirm& firm) {
    seedCases(firm);
    firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado Civil 2', 7)"));
    anotherCopy(firm,
                QStringLiteral("update expediente set jusgado = 'JUZGADO LABORAL Nº 3', fechadevuelve = "
                               "'20/12/2026', fechainicio = '2026-1-2' where numexpediente = 200"));
}

QString caseTwoHundred(ProgramFirm& firm) {
    return firm
        .value(QStringLiteral("select jusgado || '|' || iddepto || '|' || quote(fechadevuelve) || '|' || "
                              "quote(fechainicio) || '|' || descripcion from "
                              "expediente where numexpediente = 200"))
        .toString();
}

const app::testing::ActingRowCases kCases({
    // The user changes only the title of a case whose other fields show otherwise than they are
    // stored, while another copy moves it to another court and the main window reopens the shared
    // case list: the title is written, every other field stays as stored.
    {"case_files_title_leaves_every_other_field_as_stored", seedCaseAsAnotherProgramWroteIt, openClients,
     [](ProgramFirm&, QWidget& w) {
         pickCase(w);
         ASSERT_FALSE(::testing::Test::HasFatalFailure());
         // The dates another program wrote in its own forms are read as the days they stand for.
         EXPECT_EQ(part<QLineEdit>(w, "DTPicker2")->text().toStdString(), "20/12/2026");
         EXPECT_EQ(part<QLineEdit>(w, "DTPicker3")->text().toStdString(), "02/01/2026");
         app::testing::typeOver(part<QWidget>(w, "Text2"), QStringLiteral("Benitez c/ Sur SRL"));
     },
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("update expediente set jusgado = 'Juzgado Civil 2', iddepto = 7 "
                                          "where numexpediente = 200"));
         mainWindowCountsWhatFallsDue(firm);
     },
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton6"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(caseTwoHundred(firm).toStdString(),
                   "Juzgado Civil 2|7|'20/12/2026'|'2026-1-2'|Benitez c/ Sur SRL");
     }},
    {"clients_change_the_client_shown", seedClients, openClients, moveLuis, mailingListsEveryClient,
     [](ProgramFirm&, QWidget& w) { app::testing::press(w, "XPButton4"); },
     [](ProgramFirm& firm) {
         EXPECT_EQ(clientsAsStored(firm).toStdString(), "20111333:- 27345678:Belgrano 5 30111222:-");
     }},
    {"clients_delete_the_client_shown", seedClients, openClients,
     [](ProgramFirm&, QWidget& w) { pickLuis(w); }, mailingListsEveryClient,
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton8"); // "Eliminar Cuenta"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(clientsAsStored(firm).toStdString(), "20111333:- 30111222:-");
         EXPECT_TRUE(
             ProgramFirm::shownTexts().value(0).contains(QStringLiteral("BENÍTEZ LUIS (Nº 27345678)")))
             << qPrintable(ProgramFirm::shownTexts().value(0));
     }},
    {"clients_change_a_client_another_copy_deleted", seedClients, openClients, moveLuis,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("delete from clientes where inscrip = '27345678'"));
         mailingListsEveryClient(firm);
     },
     [](ProgramFirm&, QWidget& w) { app::testing::press(w, "XPButton4"); },
     [](ProgramFirm& firm) {
         EXPECT_EQ(clientsAsStored(firm).toStdString(), "20111333:- 30111222:-");
         EXPECT_TRUE(lastMessage().contains(QStringLiteral("ya no existe"))) << qPrintable(lastMessage());
     }},
    {"case_files_change_the_case_shown", seedCases, openClients, renumberTheCase,
     mainWindowCountsWhatFallsDue,
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton6"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(casesAsStored(firm).toStdString(),
                   "100:Benítez c/ Acme | 2001:Benítez c/ Sur | 300:Benítez c/ Norte");
         EXPECT_TRUE(ProgramFirm::shownTexts().value(0).contains(QStringLiteral("Nº 200 \"Benítez c/ Sur\"")))
             << qPrintable(ProgramFirm::shownTexts().value(0));
     }},
    {"case_files_delete_the_case_shown", seedCases, openClients,
     [](ProgramFirm&, QWidget& w) { pickCase(w); }, mainWindowCountsWhatFallsDue,
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton16"); // "Eliminar"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(casesAsStored(firm).toStdString(), "100:Benítez c/ Acme | 300:Benítez c/ Norte");
         EXPECT_TRUE(ProgramFirm::shownTexts().value(0).contains(QStringLiteral("Nº 200 \"Benítez c/ Sur\"")))
             << qPrintable(ProgramFirm::shownTexts().value(0));
     }},
    {"case_files_change_a_case_another_copy_deleted", seedCases, openClients, renumberTheCase,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("delete from expediente where numexpediente = 200"));
         mainWindowCountsWhatFallsDue(firm);
     },
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton6");
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(casesAsStored(firm).toStdString(), "100:Benítez c/ Acme | 300:Benítez c/ Norte");
         EXPECT_TRUE(lastMessage().contains(QStringLiteral("ya no existe"))) << qPrintable(lastMessage());
     }},
    // Another copy of the program stores the case's title while this user types its number: both stay.
    {"case_files_change_keeps_what_another_copy_stored", seedCases, openClients, renumberTheCase,
     [](ProgramFirm& firm) {
         anotherCopy(firm, QStringLiteral("update expediente set descripcion = 'Benítez c/ Sur SA' where "
                                          "numexpediente = 200"));
     },
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton6"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(casesAsStored(firm).toStdString(),
                   "100:Benítez c/ Acme | 2001:Benítez c/ Sur SA | 300:Benítez c/ Norte");
     }},
    // The user writes in Luis's work documentation while another copy stores other notes there: the
    // save says so, and the user keeps their own notes, which are stored over the other copy's.
    {"clients_change_asks_about_notes_both_copies_changed", seedClients, openClients,
     [](ProgramFirm&, QWidget& w) {
         pickLuis(w);
         ASSERT_FALSE(::testing::Test::HasFatalFailure());
         auto* notes = part<QPlainTextEdit>(w, "Text1");
         ASSERT_TRUE(notes);
         notes->setFocus();
         QTest::keyClicks(notes, QStringLiteral("Cobra por mes"));
     },
     [](ProgramFirm& firm) {
         anotherCopy(firm,
                     QStringLiteral("update clientes set trabajo = 'Notas de la otra copia' where inscrip = "
                                    "'27345678'"));
     },
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton4"); // "Guardar"
     },
     [](ProgramFirm& firm) {
         const QStringList asked = ProgramFirm::shownTexts();
         ASSERT_EQ(asked.size(), 1) << asked.join('|').toStdString();
         EXPECT_TRUE(asked[0].contains(QStringLiteral("en la documentación de trabajo del cliente")))
             << asked[0].toStdString();
         EXPECT_EQ(firm.value(QStringLiteral("select trabajo from clientes where inscrip = '27345678'"))
                       .toString()
                       .toStdString(),
                   "Cobra por mes");
     }},
    // Another copy stores a case file of the client while the question of the delete waits, and
    // after the user answered it, before the delete takes the write lock: the delete, counting again
    // under the lock, asks again, naming it, and "No" keeps the client and all that goes with it.
    deleteAsksAgainForACaseStoredElsewhere(
        "clients_delete_asks_again_for_a_case_another_copy_stored_while_asked",
        [](ProgramFirm& firm, const QString& sql) { app::testing::anotherCopyWhileAsked(firm, sql); }),
    deleteAsksAgainForACaseStoredElsewhere(
        "clients_delete_asks_again_for_a_case_another_copy_stored_after_the_answer",
        [](ProgramFirm& firm, const QString& sql) { app::testing::anotherCopyAfterTheAnswer(firm, sql); }),
    // The user gives the case another court; while the question of the save waits, another copy
    // renames that court: the case is stored under the court's name of now.
    {"case_files_change_takes_the_name_another_copy_gave_the_court_while_asked",
     [](ProgramFirm& firm) {
         seedCases(firm);
         firm.exec(QStringLiteral("insert into jusgado (juzgado, deptoid) values ('Juzgado Civil 2', 0)"));
     },
     openClients,
     [](ProgramFirm&, QWidget& w) {
         pickCase(w);
         ASSERT_FALSE(::testing::Test::HasFatalFailure());
         app::testing::pickFromList(part<widgets::DataCombo>(w, "DataCombo3"),
                                    QStringLiteral("Juzgado Civil 2"));
     },
     [](ProgramFirm& firm) {
         app::testing::anotherCopyWhileAsked(
             firm,
             QStringLiteral("update jusgado set juzgado = 'Juzgado Civil 2 bis' where juzgado = 'Juzgado "
                            "Civil 2'"));
     },
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton6"); // "Guardar los Datos"
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(firm.value(QStringLiteral("select jusgado from expediente where numexpediente = 200"))
                       .toString()
                       .toStdString(),
                   "Juzgado Civil 2 bis");
     }},
    {"related_clients_delete_the_relation_shown", seedCases, openClients,
     [](ProgramFirm&, QWidget& w) {
         pickCase(w);
         ASSERT_FALSE(::testing::Test::HasFatalFailure());
         clickRowWhere(w, "DataGrid5", "apellido", QStringLiteral("CASTRO"));
     },
     [](ProgramFirm& firm) {
         // The relations of every case, as a list of another case reads them.
         ASSERT_TRUE(
             data::ReopenRecordset(firm.env->rsrelacli(), QStringLiteral("select * from relacionacliente "
                                                                         "order by apellido desc"))
                 .ok());
     },
     [](ProgramFirm&, QWidget& w) {
         host::MessageBoxes::scriptAnswers({host::vbYes});
         app::testing::press(w, "XPButton32"); // "Eliminar" under the relations
     },
     [](ProgramFirm& firm) {
         EXPECT_EQ(firm.value(QStringLiteral("select group_concat(apellido, ' ') from (select * from "
                                             "relacionacliente order by apellido)"))
                       .toString()
                       .toStdString(),
                   "ACOSTA DÍAZ");
         EXPECT_TRUE(ProgramFirm::shownTexts().value(0).contains(QStringLiteral("CASTRO X")))
             << qPrintable(ProgramFirm::shownTexts().value(0));
     }},
});

} // namespace
